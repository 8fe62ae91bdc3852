// The PNG pictures the image tests, the fixtures and the fuzz seeds are made
// of: every colour type with its bit depths, a pattern of samples over the
// whole range (alpha often at its ends, where compositing takes its own
// ways), and the picture with a transparent value it holds or with a bKGD.
// Link libpng to use it (support/png_writer.h).
#pragma once

#include <cstdint>
#include <vector>

#include "support/png_writer.h"

namespace imagetest {

struct PngKind {
  const char* name;
  int colorType;
  std::vector<int> depths;
};

inline const std::vector<PngKind>& pngKinds() {
  static const std::vector<PngKind> kinds = {
      {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  return kinds;
}

inline std::uint16_t maxSampleOf(int depth) {
  return static_cast<std::uint16_t>((1u << depth) - 1);
}

// A palette picture gets a full palette of distinct colours.
inline testsupport::PngPicture patternPicture(int colorType, int depth, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t seed) {
  testsupport::PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = depth;
  const auto channels = static_cast<std::uint32_t>(testsupport::pngChannels(colorType));
  const std::uint32_t max = maxSampleOf(depth);
  std::uint32_t x = seed * 2654435761u + 7;
  for (std::uint32_t i = 0; i < width * height * channels; ++i) {
    x = x * 1103515245u + 12345u;
    std::uint32_t v = (x >> 8) & max;
    if ((colorType & PNG_COLOR_MASK_ALPHA) && i % channels == channels - 1 && (x >> 28) < 6)
      v = (x >> 28) < 3 ? 0 : max;
    p.samples.push_back(static_cast<std::uint16_t>(v));
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    for (std::uint32_t i = 0; i <= max; ++i)
      p.palette.push_back({static_cast<png_byte>(i * 37 + seed), static_cast<png_byte>(255 - i),
                           static_cast<png_byte>(i * 11)});
  return p;
}

// Transparency the picture uses: palette alphas through every kind (0 first),
// or its first pixel's grey or colour. Pictures with alpha are left as they are.
inline testsupport::PngPicture withTransparency(testsupport::PngPicture p) {
  if (p.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (std::uint32_t i = 0; i < p.palette.size(); ++i)
      p.paletteAlpha.push_back(static_cast<std::uint8_t>(i == 0 ? 0 : i * 97 % 256));
  } else if (!(p.colorType & PNG_COLOR_MASK_ALPHA)) {
    png_color_16 c{};
    c.gray = c.red = p.samples[0];
    if (p.colorType == PNG_COLOR_TYPE_RGB) {
      c.green = p.samples[1];
      c.blue = p.samples[2];
    }
    p.transparent = c;
  }
  return p;
}

// A bKGD within the depth; for a palette picture its entry 1.
inline testsupport::PngPicture withBackground(testsupport::PngPicture p) {
  png_color_16 b{};
  b.index = 1;
  b.gray = static_cast<png_uint_16>(maxSampleOf(p.bitDepth) / 3);
  b.red = static_cast<png_uint_16>(maxSampleOf(p.bitDepth) / 5);
  b.green = static_cast<png_uint_16>(maxSampleOf(p.bitDepth) / 2);
  b.blue = maxSampleOf(p.bitDepth);
  p.background = b;
  return p;
}

}  // namespace imagetest
