// PNG files made with libpng's own writer, for the image tests, the map
// download tests, the fuzz seeds and the benchmark. Samples are given as
// plain values (one per channel, row after row, top row first) and packed
// here for the bit depth: low depths most significant bits first, 16-bit
// samples big-endian. Link libpng (PNG::PNG) to use it.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

struct PngPicture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colorType = PNG_COLOR_TYPE_GRAY;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;           // PLTE, for palette pictures
  std::vector<std::uint8_t> paletteAlpha;   // tRNS of a palette picture
  std::optional<png_color_16> transparent;  // tRNS of a grey or RGB picture
  std::optional<png_color_16> background;   // bKGD
  std::optional<double> gamma;              // gAMA
  std::optional<png_color_8> significant;   // sBIT
  bool srgb = false;                        // sRGB (perceptual) and cHRM of sRGB's primaries
  std::vector<std::uint16_t> samples;       // width x height x channels values
};

inline int pngChannels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

namespace detail {

inline void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void noFlush(png_structp) {}

inline std::vector<std::uint8_t> packRow(const PngPicture& picture, std::uint32_t y) {
  const std::size_t channels = static_cast<std::size_t>(pngChannels(picture.colorType));
  const std::size_t values = picture.width * channels;
  const std::size_t bits = values * static_cast<std::size_t>(picture.bitDepth);
  std::vector<std::uint8_t> row((bits + 7) / 8, 0);
  for (std::size_t i = 0; i < values; ++i) {
    const std::size_t at = y * values + i;
    const std::uint16_t v = at < picture.samples.size() ? picture.samples[at] : 0;
    if (picture.bitDepth == 16) {
      row[2 * i] = static_cast<std::uint8_t>(v >> 8);
      row[2 * i + 1] = static_cast<std::uint8_t>(v);
    } else if (picture.bitDepth == 8) {
      row[i] = static_cast<std::uint8_t>(v);
    } else {
      const std::size_t bit = i * static_cast<std::size_t>(picture.bitDepth);
      const int shift = 8 - picture.bitDepth - static_cast<int>(bit % 8);
      row[bit / 8] =
          static_cast<std::uint8_t>(row[bit / 8] | ((v & ((1u << picture.bitDepth) - 1)) << shift));
    }
  }
  return row;
}

}  // namespace detail

// The file's bytes; empty when libpng refused the description.
inline std::vector<std::uint8_t> makePng(const PngPicture& picture) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::uint32_t y = 0; y < picture.height; ++y) rows.push_back(detail::packRow(picture, y));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, detail::appendBytes, detail::noFlush);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty())
    png_set_PLTE(png, info, const_cast<png_colorp>(picture.palette.data()),
                 static_cast<int>(picture.palette.size()));
  if (!picture.paletteAlpha.empty())
    png_set_tRNS(png, info, picture.paletteAlpha.data(),
                 static_cast<int>(picture.paletteAlpha.size()), nullptr);
  if (picture.transparent) {
    png_color_16 transparent = *picture.transparent;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
  }
  if (picture.background) {
    png_color_16 background = *picture.background;
    png_set_bKGD(png, info, &background);
  }
  if (picture.gamma) png_set_gAMA(png, info, *picture.gamma);
  if (picture.significant) {
    png_color_8 bits = *picture.significant;
    png_set_sBIT(png, info, &bits);
  }
  if (picture.srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace testsupport
