// Fuzzes the PNG decoder, twice per input: as it is, and with every chunk's
// CRC made right so that mutations get past libpng's checksums into the
// decoding. Whatever decodes must have the bitmap's layout, and is drawn.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/check.h"
#include "common/png_crcs.h"
#include "image/draw.h"
#include "image/image.h"
#include "zef_common/bytes.h"
#include "zef_common/log.h"

using fuzz::check;

namespace {

void checkAndDraw(const ZEF_Image* image) {
  const int width = ZEF_Image_width(image);
  const int height = ZEF_Image_height(image);
  const int bits = ZEF_Image_bitsPerPixel(image);
  const std::uint32_t colors = ZEF_Image_colorsUsed(image);
  check(
      ZEF_Image_sizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)));
  check(bits == 1 || bits == 4 || bits == 8 || bits == 24);
  check(colors == (bits == 24 ? 0u : 1u << bits));
  check(image->rowBytes == ZEF_Image_rowBytesFor(width, bits));
  const std::size_t palette = 4 * static_cast<std::size_t>(colors);
  check(image->dib.size() == 40 + palette + static_cast<std::size_t>(image->rowBytes) * height);
  check(image->pixels == image->dib.data() + 40 + palette);

  // Stretched up and down, and hanging over every edge.
  std::vector<std::uint32_t> words(17 * 11);
  ZEF_Canvas canvas{words.data(), 17, 11, 17 * 4};
  ZEF_Image_draw(image, canvas, -3, -2, 23, 15);
  ZEF_Image_draw(image, canvas, 5, 5, 1, 1);
  for (const std::uint32_t w : words) check((w >> 24) == 0xFF || w == 0);
}

}  // namespace

// Every refused input logs a line; at this rate the log is only noise.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZEF_Log_setSink([](std::string_view, int, std::string_view, ZEF_LogLevel, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ZEF_Image* image = ZEF_Image_loadMemory({data, size})) {
    checkAndDraw(image);
    ZEF_Image_release(image);
  }
  const std::vector<std::uint8_t> fixed = fuzz::withRightCrcs(data, size);
  if (ZEF_Image* image = ZEF_Image_loadMemory(fixed)) {
    checkAndDraw(image);
    ZEF_Image_release(image);
  }
  return 0;
}
