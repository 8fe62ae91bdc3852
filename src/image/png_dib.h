// The bitmap of a PNG picture built from its decoded samples, for a system
// decoder that hands over plain samples (WIC on Windows): the same bitmap
// the libpng path builds (png_load_linux.cpp) from the transformations it
// asks of libpng, computed here the way libpng computes them. Bits per
// pixel and palette follow the file's depth and colour type; alpha and
// transparency are composited against the file's bKGD colour or grey 192
// (except for 32-bit pixels, whose alpha is dropped); 16-bit samples keep
// their high byte. A file gamma (gAMA, sRGB) is the one colour chunk that
// counts: libpng then composites in linear light through its gamma tables
// (and rounds 16-bit samples to 8 bits through them), so these do too;
// cHRM and iCCP change nothing, as on the libpng path.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image.h"
#include "image/png_info.h"

class ZEF_PngDib {
 public:
  explicit ZEF_PngDib(const ZEF_PngInfo& info);

  // Builds the empty bitmap for the picture in image, its palette filled
  // (composited where tRNS says). 0 when the bitmap cannot be made.
  [[nodiscard]] int create(ZEF_Image* image) const;

  // Stores picture row y (0 is the top row): samples holds width x channels
  // values, each at the file's bit depth (0 .. 2^depth - 1), channels in
  // the file's order (grey, or red green blue, then alpha). Rows out of
  // range or short of samples are ignored.
  void storeRow(ZEF_Image* image, std::uint32_t y, std::span<const std::uint16_t> samples) const;

 private:
  std::uint32_t overOne(std::uint32_t value, std::uint32_t alpha, std::uint32_t background,
                        std::uint32_t linearBackground) const;
  std::uint32_t opaque(std::uint32_t value) const;

  ZEF_PngInfo info_;
  bool composited_ = false;         // what libpng composites: alpha, or tRNS, below 32-bit pixels
  ZEF_PngSample background_;        // what a transparent pixel becomes
  ZEF_PngSample linearBackground_;  // the same in linear light, for the gamma tables
  bool gamma_ = false;              // compositing goes through the tables below
  // At 8 bits (and below): file to screen, file to linear, linear to screen.
  std::vector<std::uint8_t> table_, toLinear_, fromLinear_;
  // At 16 bits, indexed by value >> shift_: file to 8 bits (as 8-bit x 257),
  // file to linear, linear to screen.
  unsigned shift_ = 0;
  std::vector<std::uint16_t> table16_, toLinear16_, fromLinear16_;
};
