// What the PNG targets share: the input with every chunk's CRC made right,
// so that mutations get past the checksums into the decoding.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zef_common/bytes.h"

namespace fuzz {

inline std::vector<std::uint8_t> withRightCrcs(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(data, data + size);
  std::size_t at = 8;  // past the signature
  while (at + 12 <= out.size()) {
    const std::uint32_t length = zef::bytes::loadBe32(out.data() + at);
    if (length > out.size() - at - 12) break;
    const uLong crc = crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4));
    zef::bytes::storeBe32(out.data() + at + 8 + length, static_cast<std::uint32_t>(crc));
    at += 12 + length;
  }
  return out;
}

}  // namespace fuzz
