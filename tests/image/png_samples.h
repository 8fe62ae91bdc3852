// A PNG's samples as libpng decodes them with no transformation but the
// interlace: per row, width x channels values at the file's bit depth, in
// the file's channel order. What a system decoder that is not libpng hands
// to ZEF_PngDib_storeRow, for the tests to build the bitmap that way and
// set it beside the libpng path's. Link libpng to use it.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace imagetest {

namespace detail {

struct Reading {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

inline void readBytes(png_structp png, png_bytep out, png_size_t wanted) {
  auto* r = static_cast<Reading*>(png_get_io_ptr(png));
  if (r->file.size() - r->at < wanted) png_error(png, "short");
  std::copy_n(r->file.data() + r->at, wanted, out);
  r->at += wanted;
}

inline void quiet(png_structp, png_const_charp) {}

}  // namespace detail

// Rows top first; empty when libpng cannot decode the file.
inline std::vector<std::vector<std::uint16_t>> pngSamples(std::span<const std::uint8_t> file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::quiet);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<std::uint8_t>> raw;
  std::vector<std::vector<std::uint16_t>> rows;
  detail::Reading reading{file};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return {};
  }
  png_set_read_fn(png, &reading, detail::readBytes);
  png_read_info(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int channels = png_get_channels(png, info);
  raw.assign(height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
  std::vector<png_bytep> pointers;
  for (auto& r : raw) pointers.push_back(r.data());
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  for (const auto& r : raw) {
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * channels);
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (depth == 16) {
        row[i] = static_cast<std::uint16_t>((r[2 * i] << 8) | r[2 * i + 1]);
      } else if (depth == 8) {
        row[i] = r[i];
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(depth);
        row[i] =
            static_cast<std::uint16_t>((r[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace imagetest
