// The starting pictures of both PNG targets: small PNGs of every colour type
// and bit depth, interlaced and not, with and without a palette's
// transparency, a transparent grey, a background colour, and a gamma (gAMA
// alone, sRGB, and at 16 bits an sBIT that coarsens libpng's tables).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/png_patterns.h"
#include "support/png_writer.h"

namespace fuzz {

namespace detail {

inline testsupport::PngPicture picture(int colorType, int bitDepth, std::uint32_t width,
                                       std::uint32_t height) {
  testsupport::PngPicture s;
  s.width = width;
  s.height = height;
  s.colorType = colorType;
  s.bitDepth = bitDepth;
  // The largest sample the depth can hold: 3 at 2 bits, 65535 at 16.
  const std::uint32_t max = (1u << bitDepth) - 1;
  const std::uint32_t values =
      width * height * static_cast<std::uint32_t>(testsupport::pngChannels(colorType));
  // Multiplying scatters the index without a random source, so the seeds are the same on every
  // run. At 8 bits, sample 0 is 0 and sample 1 is 243.
  for (std::uint32_t i = 0; i < values; ++i)
    s.samples.push_back(static_cast<std::uint16_t>((i * 2654435761u >> 7) & max));
  // One entry for each possible sample, so no pixel points past the palette. The blue value wraps:
  // entry 100 gets 300 - 256 = 44.
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    for (std::uint32_t i = 0; i <= max; ++i)
      s.palette.push_back(
          {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)});
  return s;
}

}  // namespace detail

inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pngSeeds() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
  // Pictures that makePng returns empty are dropped before naming, so the names stay consecutive
  // from "0".
  const auto save = [&](const testsupport::PngPicture& s) {
    std::vector<std::uint8_t> bytes = testsupport::makePng(s);
    if (!bytes.empty()) seeds.emplace_back(std::to_string(seeds.size()), std::move(bytes));
  };
  for (const imagetest::PngKind& kind : imagetest::pngKinds()) {
    for (const int depth : kind.depths) {
      for (const bool interlaced : {false, true}) {
        // At 9 by 9 each of the seven interlace passes has pixels; 5 by 3 would leave the third,
        // which starts at row 4, empty.
        testsupport::PngPicture s =
            detail::picture(kind.colorType, depth, interlaced ? 9 : 5, interlaced ? 9 : 3);
        s.interlaced = interlaced;
        save(s);
        png_color_16 background{};
        // Index 1 exists even in the two-entry palette of depth 1.
        background.index = 1;
        background.gray = static_cast<png_uint_16>((1u << depth) - 1);
        background.red = background.green = background.blue = background.gray;
        if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
          // Just the first two entries get an alpha; PNG treats the rest as opaque.
          s.paletteAlpha = {0, 128};
          save(s);
        } else if (kind.colorType == PNG_COLOR_TYPE_GRAY || kind.colorType == PNG_COLOR_TYPE_RGB) {
          png_color_16 transparent{};
          // For RGB this makes the colour (1, 0, 0) transparent.
          transparent.gray = transparent.red = 1;
          s.transparent = transparent;
          save(s);
        }
        // The same picture is changed step by step, so the transparency set above stays in the
        // seeds that follow.
        s.background = background;
        save(s);
        s.gamma = 0.45455;
        save(s);
        s.gamma.reset();
        s.srgb = true;
        save(s);
        if (depth == 16) {
          s.srgb = false;
          s.gamma = 0.8;
          s.significant = png_color_8{10, 10, 10, 10, 10};
          save(s);
        }
      }
    }
  }
  save(detail::picture(PNG_COLOR_TYPE_RGB, 8, 1, 1));
  // A row takes 66 bits, so its ninth byte is only partly used.
  save(detail::picture(PNG_COLOR_TYPE_GRAY, 2, 33, 2));
  return seeds;
}

}  // namespace fuzz
