#include "package/roll.h"

#include <new>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadLe32;
using zef::bytes::storeLe32;

constexpr std::uint32_t kWordsPerBlock = kRollBlockSize / 4;

// On the little-endian word, "byte 2 ^= byte 0, byte 3 ^= byte 1" is one XOR
// of the word with itself shifted by 16; the same step undoes itself.
inline std::uint32_t mixHalves(std::uint32_t v) { return v ^ (v << 16); }

inline std::uint32_t scrambleWord(std::uint32_t w, std::uint32_t key) { return mixHalves(w ^ key); }
inline std::uint32_t descrambleWord(std::uint32_t s, std::uint32_t key) {
  return mixHalves(s) ^ key;
}

inline void advance(ZEF_RollState* st, std::uint32_t plain) {
  st->sum += plain;
  st->position += 4;
  if (st->position >= kRollBlockSize) {
    st->key = st->sum;
    st->position = 0;
    st->sum = 0;
  }
}

// One whole 256-byte block from its start: the key is fixed across it, so the
// loop has no carried dependency besides the sum, and vectorises.
inline std::uint32_t scrambleBlock(std::uint8_t* p, std::uint32_t key) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < kWordsPerBlock; ++i) {
    const std::uint32_t w = loadLe32(p + 4 * i);
    sum += w;
    storeLe32(p + 4 * i, scrambleWord(w, key));
  }
  return sum;
}
inline std::uint32_t descrambleBlock(std::uint8_t* p, std::uint32_t key) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < kWordsPerBlock; ++i) {
    const std::uint32_t w = descrambleWord(loadLe32(p + 4 * i), key);
    sum += w;
    storeLe32(p + 4 * i, w);
  }
  return sum;
}

template <bool kScramble>
void run(ZEF_RollState* st, std::uint8_t* buffer, std::size_t length) {
  if (!st || !buffer) return;
  std::size_t words = length / 4;
  std::uint8_t* p = buffer;
  // Finish a block that an earlier call left half done, one word at a time.
  while (words > 0 && st->position != 0) {
    const std::uint32_t v = loadLe32(p);
    const std::uint32_t plain = kScramble ? v : descrambleWord(v, st->key);
    storeLe32(p, kScramble ? scrambleWord(v, st->key) : plain);
    advance(st, plain);
    p += 4;
    --words;
  }
  for (; words >= kWordsPerBlock; words -= kWordsPerBlock, p += kRollBlockSize)
    st->key = kScramble ? scrambleBlock(p, st->key) : descrambleBlock(p, st->key);
  for (; words > 0; --words, p += 4) {
    const std::uint32_t v = loadLe32(p);
    const std::uint32_t plain = kScramble ? v : descrambleWord(v, st->key);
    storeLe32(p, kScramble ? scrambleWord(v, st->key) : plain);
    advance(st, plain);
  }
}

}  // namespace

ZEF_RollState ZEF_Roll_beginScramble() { return {0, 0, zef_settings::kRollStartKey}; }
ZEF_RollState ZEF_Roll_beginDescramble() { return {0, 0, zef_settings::kRollStartKey}; }

void ZEF_Roll_scramble(ZEF_RollState* state, std::uint8_t* buffer, std::size_t length) {
  run<true>(state, buffer, length);
}
void ZEF_Roll_descramble(ZEF_RollState* state, std::uint8_t* buffer, std::size_t length) {
  run<false>(state, buffer, length);
}

std::optional<std::vector<std::uint8_t>> ZEF_Roll_descrambledCopy(
    std::span<const std::uint8_t> scrambled) {
  std::vector<std::uint8_t> plain;
  try {
    plain.assign(scrambled.begin(), scrambled.end());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  ZEF_RollState state = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&state, plain);
  return plain;
}
