/*
 * Builds device-independent bitmaps in one byte vector and reads them back. ZEF_Image_create lays
 * out header, palette and rows, then sets rowBytes and pixels. Width, height, depth and palette
 * size live just in the header bytes, so the accessors decode them from there on each call. The
 * pixels pointer aims into dib, so code that resizes dib must set it again.
 */
#include "image/image.h"

#include <new>

#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

// Rounds up to the next depth the bitmap supports: 2 becomes 4, 5 becomes 8, 16 becomes 24. Zero
// and negative values end up as 1.
int roundedBitsPerPixel(int bitsPerPixel) {
  if (bitsPerPixel < 2) return 1;
  if (bitsPerPixel < 5) return 4;
  if (bitsPerPixel < 9) return 8;
  return 24;
}

// One entry per possible pixel value: 1 bit gives 2, 4 bits 16, 8 bits 256. At 24 bits the pixels
// hold their own colours, so there is no palette.
std::uint32_t colorsFor(int bitsPerPixel) { return bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0u; }

std::size_t paletteBytes(const ZEF_Image* image) {
  return static_cast<std::size_t>(ZEF_Image_colorsUsed(image)) * kZEF_BmpPaletteEntrySize;
}

}  // namespace

ZEF_Image* ZEF_Image_new() { return new (std::nothrow) ZEF_Image; }

// Adding 31 before the division rounds the row up to whole 32-bit units: 3 pixels of 24 bits are
// 72 bits, (72 + 31) / 32 = 3 units, so 12 bytes.
std::int64_t ZEF_Image_rowBytesFor(std::int64_t width, int bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

bool ZEF_Image_sizeAllowed(std::uint64_t width, std::uint64_t height) {
  // Both sides are bounded before they are multiplied, so huge values are refused without reaching
  // the product.
  return width >= 1 && height >= 1 && width <= zef_settings::kImageMaxSide &&
         height <= zef_settings::kImageMaxSide && width * height <= zef_settings::kImageMaxPixels;
}

int ZEF_Image_create(ZEF_Image* image, int width, int height, int bitsPerPixel) {
  if (!image) return 0;
  // The old bitmap goes before the size is judged, so a refused call leaves the image empty, with
  // no pixels pointer into freed memory.
  image->dib.clear();
  image->dib.shrink_to_fit();
  image->pixels = nullptr;
  image->rowBytes = 0;
  if (width < 1 || height < 1 ||
      !ZEF_Image_sizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return 0;

  const int bits = roundedBitsPerPixel(bitsPerPixel);
  const std::uint32_t colors = colorsFor(bits);
  const std::int64_t rowBytes = ZEF_Image_rowBytesFor(width, bits);
  const std::size_t pixelBytes =
      static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
  const std::size_t palette = colors * kZEF_BmpPaletteEntrySize;
  try {
    // Zero-filled: the header's unused fields and the palette start at 0.
    image->dib.assign(kZEF_BmpHeaderSize + palette + pixelBytes, 0);
  } catch (const std::bad_alloc&) {
    // dib is still empty here and pixels still null, which the accessors treat as no bitmap.
    return 0;
  }
  const std::span<std::uint8_t> header(image->dib.data(), kZEF_BmpHeaderSize);
  namespace b = zef::bytes;
  b::setLe32(header, kZEF_BmpSize, kZEF_BmpHeaderSize);
  b::setLe32(header, kZEF_BmpWidth, static_cast<std::uint32_t>(width));
  b::setLe32(header, kZEF_BmpHeight, static_cast<std::uint32_t>(height));
  b::setLe16(header, kZEF_BmpPlanes, 1);
  b::setLe16(header, kZEF_BmpBitCount, static_cast<std::uint16_t>(bits));
  b::setLe32(header, kZEF_BmpCompression, 0);
  b::setLe32(header, kZEF_BmpSizeImage, static_cast<std::uint32_t>(pixelBytes));
  b::setLe32(header, kZEF_BmpXPelsPerMeter, kZEF_BmpPelsPerMeter);
  b::setLe32(header, kZEF_BmpYPelsPerMeter, kZEF_BmpPelsPerMeter);
  b::setLe32(header, kZEF_BmpClrUsed, colors);
  b::setLe32(header, kZEF_BmpClrImportant, 0);
  image->rowBytes = static_cast<std::int32_t>(rowBytes);
  // Taken only after dib has its final size. An 8-bit image has 256 x 4 palette bytes, so its rows
  // start at 40 + 1024 = 1064.
  image->pixels = image->dib.data() + kZEF_BmpHeaderSize + palette;
  return 1;
}

// Relaxed order is enough, as the caller must already hold a reference that keeps the image alive.
void ZEF_Image_addRef(const ZEF_Image* image) {
  if (image) image->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ZEF_Image_release(const ZEF_Image* image) {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
  // acquire-release order makes the other threads' earlier writes visible before the delete.
  if (image && image->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete image;
}

std::span<const std::uint8_t> ZEF_Image_header(const ZEF_Image* image) {
  if (!image || image->dib.size() < kZEF_BmpHeaderSize) return {};
  return {image->dib.data(), kZEF_BmpHeaderSize};
}

int ZEF_Image_width(const ZEF_Image* image) {
  return static_cast<int>(zef::bytes::le32(ZEF_Image_header(image), kZEF_BmpWidth));
}

int ZEF_Image_height(const ZEF_Image* image) {
  return static_cast<int>(zef::bytes::le32(ZEF_Image_header(image), kZEF_BmpHeight));
}

int ZEF_Image_bitsPerPixel(const ZEF_Image* image) {
  return zef::bytes::le16(ZEF_Image_header(image), kZEF_BmpBitCount);
}

std::uint32_t ZEF_Image_colorsUsed(const ZEF_Image* image) {
  return zef::bytes::le32(ZEF_Image_header(image), kZEF_BmpClrUsed);
}

std::span<std::uint8_t> ZEF_Image_palette(ZEF_Image* image) {
  if (!image || image->dib.empty()) return {};
  return {image->dib.data() + kZEF_BmpHeaderSize, paletteBytes(image)};
}

std::span<const std::uint8_t> ZEF_Image_palette(const ZEF_Image* image) {
  if (!image || image->dib.empty()) return {};
  return {image->dib.data() + kZEF_BmpHeaderSize, paletteBytes(image)};
}

std::span<std::uint8_t> ZEF_Image_storedRow(ZEF_Image* image, int storedRow) {
  // The pixels check also covers an image whose creation was refused; the row is then checked
  // against the header's height.
  if (!image || !image->pixels || storedRow < 0 || storedRow >= ZEF_Image_height(image)) return {};
  return {image->pixels +
              static_cast<std::size_t>(storedRow) * static_cast<std::size_t>(image->rowBytes),
          static_cast<std::size_t>(image->rowBytes)};
}

std::span<const std::uint8_t> ZEF_Image_storedRow(const ZEF_Image* image, int storedRow) {
  // The cast only shares the bounds checks above; the result turns back into a read-only span.
  return ZEF_Image_storedRow(const_cast<ZEF_Image*>(image), storedRow);
}
