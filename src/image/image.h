// The image object: a picture held as a device-independent bitmap, the form
// the Province dialog paints its map from. One allocation (dib) holds the
// 40-byte bitmap information header, the palette (blue, green, red, 0 per
// entry; 2, 16 or 256 entries for 1, 4 or 8 bits per pixel, none for 24) and
// the pixel rows, stored bottom-up (the first stored row is the picture's
// bottom row), each rowBytes long (rounded up to 4 bytes); 24-bit pixels are
// blue, green, red.
//
//   ZEF_Image_loadMemory / ZEF_Image_load   decode a PNG (png_load_linux.cpp with libpng,
//                                           png_load_win32.cpp with WIC); null on any failure
//   ZEF_Image_new + ZEF_Image_create        an empty bitmap of a given size
//   ZEF_Image_addRef / ZEF_Image_release    the reference count (atomic: images are shared
//                                           between the download thread and the painter)
//   ZEF_Image_draw (image/draw.h)           the whole picture stretched into a rectangle
//
// Pictures are bounded by the build settings kImageMaxSide and kImageMaxPixels:
// ZEF_Image_create refuses anything larger, and the decoder refuses such a PNG
// before it allocates a byte of its pixels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

inline constexpr std::uint32_t kZEF_ImageFormatPng = 3;

// The bitmap information header at the start of dib (little-endian).
inline constexpr std::size_t kZEF_BmpHeaderSize = 40;
inline constexpr std::size_t kZEF_BmpSize = 0;            // u32, 40
inline constexpr std::size_t kZEF_BmpWidth = 4;           // i32
inline constexpr std::size_t kZEF_BmpHeight = 8;          // i32, positive: rows bottom-up
inline constexpr std::size_t kZEF_BmpPlanes = 12;         // u16, 1
inline constexpr std::size_t kZEF_BmpBitCount = 14;       // u16, 1, 4, 8 or 24
inline constexpr std::size_t kZEF_BmpCompression = 16;    // u32, 0 (none)
inline constexpr std::size_t kZEF_BmpSizeImage = 20;      // u32, rowBytes x height
inline constexpr std::size_t kZEF_BmpXPelsPerMeter = 24;  // i32
inline constexpr std::size_t kZEF_BmpYPelsPerMeter = 28;  // i32
inline constexpr std::size_t kZEF_BmpClrUsed = 32;        // u32, palette entries
inline constexpr std::size_t kZEF_BmpClrImportant = 36;   // u32, 0
inline constexpr std::int32_t kZEF_BmpPelsPerMeter = 3780;
inline constexpr std::size_t kZEF_BmpPaletteEntrySize = 4;

struct ZEF_Image {
  mutable std::atomic<std::int32_t> refCount{1};
  std::uint32_t format = kZEF_ImageFormatPng;
  std::int32_t rowBytes = 0;
  std::vector<std::uint8_t> dib;   // header, palette, rows; empty while there is no bitmap
  std::uint8_t* pixels = nullptr;  // the first stored row inside dib

  ZEF_Image() = default;
  ZEF_Image(const ZEF_Image&) = delete;
  ZEF_Image& operator=(const ZEF_Image&) = delete;
};

// A new image object without a bitmap (reference count 1); null when out of memory.
[[nodiscard]] ZEF_Image* ZEF_Image_new();

// Drops the current bitmap and builds an empty one: bitsPerPixel is rounded up
// to 1, 4, 8 or 24, the palette is zero-filled. 0 (and no bitmap) for a null
// image, a width or height below 1 or above the build's bounds, or no memory.
[[nodiscard]] int ZEF_Image_create(ZEF_Image* image, int width, int height, int bitsPerPixel);

void ZEF_Image_addRef(const ZEF_Image* image);
// Lowers the count; the last release frees the image. Null is ignored.
void ZEF_Image_release(const ZEF_Image* image);

struct ZEF_ImageRelease {
  void operator()(const ZEF_Image* image) const { ZEF_Image_release(image); }
};
using ZEF_ImagePtr = std::unique_ptr<ZEF_Image, ZEF_ImageRelease>;

// Decodes a PNG file (or its bytes) into the same bitmap on every system.
// Null on any failure: a file that cannot be read, a decoder error (libpng's
// or WIC's; a short read included), a picture over the bounds, no memory;
// on Windows also a file larger than kProvinceMapMaxBytes (WIC decodes from
// memory, so the file is read whole). Nothing is left allocated then; the
// reason is logged.
[[nodiscard]] ZEF_Image* ZEF_Image_load(const std::filesystem::path& path);
[[nodiscard]] ZEF_Image* ZEF_Image_loadMemory(std::span<const std::uint8_t> bytes);

// The header's fields; 0 for a null image or one without a bitmap.
int ZEF_Image_width(const ZEF_Image* image);
int ZEF_Image_height(const ZEF_Image* image);
int ZEF_Image_bitsPerPixel(const ZEF_Image* image);
std::uint32_t ZEF_Image_colorsUsed(const ZEF_Image* image);
// The 40 header bytes; empty without a bitmap.
std::span<const std::uint8_t> ZEF_Image_header(const ZEF_Image* image);
// colorsUsed entries of 4 bytes (blue, green, red, 0); empty for 24 bits.
std::span<std::uint8_t> ZEF_Image_palette(ZEF_Image* image);
std::span<const std::uint8_t> ZEF_Image_palette(const ZEF_Image* image);
// One stored row (0 is the picture's bottom row), rowBytes long; empty when out of range.
std::span<std::uint8_t> ZEF_Image_storedRow(ZEF_Image* image, int storedRow);
std::span<const std::uint8_t> ZEF_Image_storedRow(const ZEF_Image* image, int storedRow);

// ((width x bitsPerPixel + 31) div 32) x 4, in 64 bits so no width overflows it.
std::int64_t ZEF_Image_rowBytesFor(std::int64_t width, int bitsPerPixel);
// Whether the build's bounds take a picture of this size.
bool ZEF_Image_sizeAllowed(std::uint64_t width, std::uint64_t height);
