/*
 * Stretches an image of 1, 4, 8 or 24 bits per pixel onto a 32-bit canvas by picking one source
 * pixel for each target pixel. The rectangle is clipped first, then the palette and the column
 * mapping are worked out once, and the row loop only looks things up.
 */
#include "image/draw.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool usable(const ZEF_Canvas& canvas) {
  // The stride must be a multiple of 4 so that every row starts on a whole pixel word. The width
  // is multiplied in 64 bits, where it cannot overflow.
  return canvas.pixels && canvas.width > 0 && canvas.height > 0 && canvas.strideBytes % 4 == 0 &&
         static_cast<std::int64_t>(canvas.strideBytes) >=
             static_cast<std::int64_t>(canvas.width) * 4;
}

// The source index under the centre of target pixel `offset` of `span`.
int sourceIndex(std::int64_t offset, std::int64_t span, int sourceSize) {
  // Integer form of (offset + 0.5) * sourceSize / span. Two pixels stretched to four give 0, 0, 1,
  // 1; four shrunk to two give 1 and 3. An offset within the span stays below sourceSize.
  return static_cast<int>((2 * offset + 1) * sourceSize / (2 * span));
}

}  // namespace

void ZEF_Image_draw(const ZEF_Image* image, ZEF_Canvas& canvas, int x, int y, int width,
                    int height) {
  if (!image || !image->pixels || width <= 0 || height <= 0 || !usable(canvas)) return;
  const int sourceWidth = ZEF_Image_width(image);
  const int sourceHeight = ZEF_Image_height(image);
  const int bits = ZEF_Image_bitsPerPixel(image);
  if (sourceWidth <= 0 || sourceHeight <= 0) return;

  // 64-bit sums keep x + width from overflowing for a rectangle far outside the canvas.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t right =
      std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, canvas.width);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t bottom =
      std::min<std::int64_t>(static_cast<std::int64_t>(y) + height, canvas.height);
  if (left >= right || top >= bottom) return;

  // Palette entries are four bytes in the order blue, green, red, unused. Indexes beyond a short
  // palette keep the value 0.
  std::array<std::uint32_t, 256> colors{};
  const std::span<const std::uint8_t> palette = ZEF_Image_palette(image);
  for (std::size_t i = 0; i < colors.size() && 4 * i + 2 < palette.size(); ++i)
    colors[i] = 0xFF000000u | (static_cast<std::uint32_t>(palette[4 * i + 2]) << 16) |
                (static_cast<std::uint32_t>(palette[4 * i + 1]) << 8) | palette[4 * i];

  std::vector<int> columns(static_cast<std::size_t>(right - left));
  // Measured from x, not from the clipped edge, so clipping cuts the picture without shifting or
  // rescaling it.
  for (std::int64_t tx = left; tx < right; ++tx)
    columns[static_cast<std::size_t>(tx - left)] = sourceIndex(tx - x, width, sourceWidth);

  for (std::int64_t ty = top; ty < bottom; ++ty) {
    const int pictureRow = sourceIndex(ty - y, height, sourceHeight);
    // Rows are stored bottom-up: with 10 rows, picture row 0 is stored row 9.
    const std::uint8_t* row = ZEF_Image_storedRow(image, sourceHeight - 1 - pictureRow).data();
    // The stride counts bytes, so the row is found through a byte pointer before left is added in
    // pixels.
    auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(canvas.pixels) +
                                                 ty * canvas.strideBytes) +
                left;
    for (const int sx : columns) {
      std::uint32_t color = 0xFF000000u;
      switch (bits) {
        case 24:
          color |= (static_cast<std::uint32_t>(row[3 * sx + 2]) << 16) |
                   (static_cast<std::uint32_t>(row[3 * sx + 1]) << 8) | row[3 * sx];
          break;
        case 8:
          color = colors[row[sx]];
          break;
        case 4:
          // The left pixel of a pair sits in the high four bits: even columns shift by 4, odd ones
          // by 0.
          color = colors[(row[sx / 2] >> (sx % 2 ? 0 : 4)) & 0x0F];
          break;
        case 1:
          color = colors[(row[sx / 8] >> (7 - sx % 8)) & 1];
          // The leftmost pixel is the highest bit: column 10 is bit 5 of byte 1.
          break;
        default:
          break;
      }
      *out++ = color;
    }
  }
}
