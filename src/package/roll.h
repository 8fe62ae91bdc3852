// The rolling XOR: the program's own reversible scramble of stored data. Data
// is taken as whole little-endian 32-bit words; every 256-byte block after the
// first is keyed with the 32-bit sum of the plain words of the block before.
// The state lives in a ZEF_RollState the caller holds, so one logical stream
// may be handled in several consecutive calls and two streams never interfere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::uint32_t kRollBlockSize = 256;

struct ZEF_RollState {
  std::uint32_t position = 0;  // bytes into the current 256-byte block
  std::uint32_t sum = 0;       // running sum of the block's plain words
  std::uint32_t key = 0;       // key of the current block
};

// Fresh states: position and sum 0, key the build's start key.
ZEF_RollState ZEF_Roll_beginScramble();
ZEF_RollState ZEF_Roll_beginDescramble();

// Continue the stream of `state` over the whole words of the buffer; 1 to 3
// bytes left over at the end are not touched (and not remembered: the next
// call starts with a new word). A null state or buffer does nothing.
void ZEF_Roll_scramble(ZEF_RollState* state, std::uint8_t* buffer, std::size_t length);
void ZEF_Roll_descramble(ZEF_RollState* state, std::uint8_t* buffer, std::size_t length);

inline void ZEF_Roll_scramble(ZEF_RollState* state, std::span<std::uint8_t> data) {
  ZEF_Roll_scramble(state, data.data(), data.size());
}
inline void ZEF_Roll_descramble(ZEF_RollState* state, std::span<std::uint8_t> data) {
  ZEF_Roll_descramble(state, data.data(), data.size());
}

// A descrambled copy of a whole scrambled stream, leaving the original as it
// is; none when the copy cannot be allocated.
std::optional<std::vector<std::uint8_t>> ZEF_Roll_descrambledCopy(
    std::span<const std::uint8_t> scrambled);
