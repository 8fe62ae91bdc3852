// Reads a pixel of an image object back as 0xRRGGBB, straight from the
// bitmap's bytes (header, palette, bottom-up rows), for the tests to compare
// pictures with what they asked for.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "zef_common/bytes.h"

namespace imagetest {

// (x, y) counts from the picture's top left.
inline std::uint32_t rgbAt(const ZEF_Image* image, int x, int y) {
  const auto header = ZEF_Image_header(image);
  const int height = static_cast<int>(zef::bytes::le32(header, kZEF_BmpHeight));
  const int bits = zef::bytes::le16(header, kZEF_BmpBitCount);
  const std::uint32_t colors = zef::bytes::le32(header, kZEF_BmpClrUsed);
  const std::uint8_t* palette = image->dib.data() + kZEF_BmpHeaderSize;
  const std::uint8_t* row = image->dib.data() + kZEF_BmpHeaderSize + 4 * colors +
                            static_cast<std::size_t>(height - 1 - y) * image->rowBytes;
  std::uint32_t index = 0;
  switch (bits) {
    case 24:
      return (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) |
             row[3 * x];
    case 8:
      index = row[x];
      break;
    case 4:
      index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
      break;
    case 1:
      index = (row[x / 8] >> (7 - x % 8)) & 1;
      break;
    default:
      return 0xDEADBEEF;
  }
  const std::uint8_t* entry = palette + 4 * index;
  return (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
}

inline std::uint32_t grey(std::uint32_t v) { return (v << 16) | (v << 8) | v; }

}  // namespace imagetest
