// The bytes, plain length and checksum of one region write. A region goes
// to the device in whole 256-byte pages padded with 0xFF. Data that the
// package keeps in rolling-XOR scrambled form is sent as it is stored,
// together with its length and the checksum of its plain form; the device
// descrambles it itself, so the host descrambles only a private copy to
// learn that checksum, with a descrambling state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ZEF_HidRegion {
  std::vector<std::uint8_t> bytes;  // a multiple of 256 bytes
  std::uint32_t plainLength = 0;    // C: the scrambled length, 0 for plain data
  std::uint32_t checksum = 0;       // D: byte-sum of what the device will store
};

// Empty when the source is empty, too long for the 32-bit lengths of the
// protocol, or memory runs out.
std::optional<ZEF_HidRegion> ZEF_HidRegion_prepare(std::span<const std::uint8_t> source,
                                                   bool scrambled);
