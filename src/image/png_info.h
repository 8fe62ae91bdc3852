// A PNG file's structure read without decoding its pixels: the chunks walked
// from the signature to IEND, each one's length and CRC checked, and what
// the bitmap is built from (the header, the palette, the transparency and
// the background). The decoder that has no libpng (WIC on Windows) reads
// this first, so that a cut or damaged file and a picture over the bounds
// are refused before the system decoder sees a byte, and so that what the
// bitmap looks like is decided here, the way the libpng path decides it,
// whatever the system decoder would make of the same chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef_common/result.h"

inline constexpr int kZEF_PngGrey = 0;
inline constexpr int kZEF_PngRgb = 2;
inline constexpr int kZEF_PngPalette = 3;
inline constexpr int kZEF_PngGreyAlpha = 4;
inline constexpr int kZEF_PngRgba = 6;

struct ZEF_PngColor {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// A grey or RGB value at the file's bit depth, as tRNS and bKGD give it.
struct ZEF_PngSample {
  std::uint16_t grey = 0, red = 0, green = 0, blue = 0;
};

struct ZEF_PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  bool interlaced = false;
  std::vector<ZEF_PngColor> palette;         // PLTE of a palette picture
  std::vector<std::uint8_t> paletteAlpha;    // its tRNS, no longer than the palette
  std::optional<ZEF_PngSample> transparent;  // tRNS of a grey or RGB picture
  std::optional<ZEF_PngSample> background;   // bKGD; of a palette picture its entry's colour
  std::optional<std::uint8_t> backgroundIndex;
  // The file's gamma in units of 1/100000 (gAMA, or 45455 for sRGB, which
  // wins); 0 when it gives none. It changes nothing but compositing.
  std::uint32_t gamma = 0;
  // sBIT: the most significant bits of the colour (or grey) samples; 0 when
  // absent. At 16 bits it sets the fineness of libpng's gamma tables.
  int significantBits = 0;

  int channels() const;
  int pixelDepth() const { return bitDepth * channels(); }
};

// The structure of the PNG in bytes, or why it is no whole PNG. Ancillary
// chunks that are damaged, out of place or invalid are left out, as libpng
// leaves them out; a damaged critical chunk, a missing IHDR, PLTE, IDAT or
// IEND, or bytes that stop before IEND is a failure. The picture's size is
// checked against the build's bounds (ZEF_Image_sizeAllowed).
ZEF_Result<ZEF_PngInfo> ZEF_Png_readInfo(std::span<const std::uint8_t> file);
