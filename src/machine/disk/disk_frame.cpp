/*
 * Builds and checks the fixed-size command frames, with one XOR helper behind both so that they
 * agree on how the check byte is formed.
 */
#include "machine/disk/disk_frame.h"

#include <algorithm>
#include <cstring>

namespace {

// The XOR of all bytes, a word at a time: the frames of a block of several
// MiB go through here byte for byte otherwise.
std::uint8_t xorOf(const std::uint8_t* p, std::size_t n) {
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    wide ^= word;
  }
  // Each fold XORs the upper half into the lower one, so the lowest byte ends up as the XOR of all
  // eight, whatever the machine's byte order.
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  auto x = static_cast<std::uint8_t>(wide);
  for (; i < n; ++i) x ^= p[i];
  return x;
}

}  // namespace

std::size_t ZEF_DiskFrame_build(std::span<std::uint8_t, ZEF_DiskFrame::kSize> frame,
                                std::uint8_t command, std::span<const std::uint8_t> payload,
                                std::uint8_t* accumulator) {
  const std::size_t n = std::min(payload.size(), ZEF_DiskFrame::kPayloadMax);
  frame[ZEF_DiskFrame::kCommandAt] = command;
  if (n > 0) std::memcpy(frame.data() + ZEF_DiskFrame::kPayloadAt, payload.data(), n);
  std::fill(frame.begin() + ZEF_DiskFrame::kPayloadAt + n, frame.end(), std::uint8_t{0});
  // With command 0x7E and payload 01 02, x is 0x03 and the check byte 0x7D. The accumulator takes
  // 0x03 without the command, so over several frames it covers the data alone.
  const std::uint8_t x = xorOf(payload.data(), n);
  frame[ZEF_DiskFrame::kCheckAt] = static_cast<std::uint8_t>(command ^ x);
  if (accumulator != nullptr) *accumulator ^= x;
  return n;
}

bool ZEF_DiskFrame_checkOk(std::span<const std::uint8_t, ZEF_DiskFrame::kSize> frame) {
  const std::uint8_t check = static_cast<std::uint8_t>(
      frame[ZEF_DiskFrame::kCommandAt] ^
      xorOf(frame.data() + ZEF_DiskFrame::kPayloadAt, ZEF_DiskFrame::kPayloadMax));
  return check == frame[ZEF_DiskFrame::kCheckAt];
}
