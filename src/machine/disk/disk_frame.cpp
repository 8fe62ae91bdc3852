#include "machine/disk/disk_frame.h"

#include <algorithm>

std::size_t ZEF_DiskFrame_build(std::span<std::uint8_t, ZEF_DiskFrame::kSize> frame,
                                std::uint8_t command, std::span<const std::uint8_t> payload,
                                std::uint8_t* accumulator) {
  std::fill(frame.begin(), frame.end(), std::uint8_t{0});
  const std::size_t n = std::min(payload.size(), ZEF_DiskFrame::kPayloadMax);
  frame[ZEF_DiskFrame::kCommandAt] = command;
  std::uint8_t check = command;
  std::uint8_t sum = accumulator != nullptr ? *accumulator : 0;
  for (std::size_t i = 0; i < n; ++i) {
    frame[ZEF_DiskFrame::kPayloadAt + i] = payload[i];
    check ^= payload[i];
    sum ^= payload[i];
  }
  frame[ZEF_DiskFrame::kCheckAt] = check;
  if (accumulator != nullptr) *accumulator = sum;
  return n;
}

bool ZEF_DiskFrame_checkOk(std::span<const std::uint8_t, ZEF_DiskFrame::kSize> frame) {
  std::uint8_t check = frame[ZEF_DiskFrame::kCommandAt];
  for (std::size_t i = 0; i < ZEF_DiskFrame::kPayloadMax; ++i) {
    check ^= frame[ZEF_DiskFrame::kPayloadAt + i];
  }
  return check == frame[ZEF_DiskFrame::kCheckAt];
}
