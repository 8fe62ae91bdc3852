// The bitmap a system decoder's plain samples make (png_info + png_dib, what
// the Windows side builds over WIC) against the libpng path's, byte for
// byte, header, palette and padding included: every colour type and depth,
// interlaced and not, with transparency, a background colour, gamma and sRGB
// chunks, and 8-bit grey with alpha over every value and alpha there is.
#include "image/png_dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/png_info.h"
#include "image/png_samples.h"
#include "support/png_writer.h"

namespace {

using testsupport::makePng;
using testsupport::PngPicture;

// The bitmap built from libpng's untransformed samples, the way the
// Windows side builds it from WIC's.
ZEF_ImagePtr fromSamples(const std::vector<std::uint8_t>& file) {
  ZEF_Result<ZEF_PngInfo> info = ZEF_Png_readInfo(file);
  if (!info) return nullptr;
  ZEF_ImagePtr image(ZEF_Image_new());
  const ZEF_PngDib dib(*info);
  if (!dib.create(image.get())) return nullptr;
  const auto rows = imagetest::pngSamples(file);
  if (rows.size() != info->height) return nullptr;
  for (std::uint32_t y = 0; y < info->height; ++y) dib.storeRow(image.get(), y, rows[y]);
  return image;
}

// Where two bitmaps first differ, for a readable failure.
std::string firstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " and " +
             std::to_string(b[i]);
  return "none";
}

std::uint16_t maxOf(int depth) { return static_cast<std::uint16_t>((1u << depth) - 1); }

PngPicture picture(int colorType, int depth, std::uint32_t width, std::uint32_t height,
                   std::uint32_t seed) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = depth;
  const auto channels = static_cast<std::uint32_t>(testsupport::pngChannels(colorType));
  const std::uint32_t max = maxOf(depth);
  std::uint32_t x = seed * 2654435761u + 7;
  for (std::uint32_t i = 0; i < width * height * channels; ++i) {
    x = x * 1103515245u + 12345u;
    std::uint32_t v = (x >> 8) & max;
    // Alpha at its ends often: fully transparent and opaque pixels take their own ways.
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

struct Case {
  std::string name;
  PngPicture picture;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  struct Kind {
    int colorType;
    std::vector<int> depths;
  };
  const Kind kinds[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {PNG_COLOR_TYPE_RGB, {8, 16}},           {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  std::uint32_t seed = 1;
  for (const Kind& kind : kinds) {
    for (const int depth : kind.depths) {
      for (const bool interlaced : {false, true}) {
        const std::string base = "type " + std::to_string(kind.colorType) + " depth " +
                                 std::to_string(depth) + (interlaced ? " interlaced" : "");
        PngPicture p = picture(kind.colorType, depth, 13, 9, seed++);
        p.interlaced = interlaced;
        out.push_back({base, p});
        // A transparent value that the picture holds.
        PngPicture t = p;
        if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
          for (std::uint32_t i = 0; i < p.palette.size(); ++i)
            t.paletteAlpha.push_back(static_cast<std::uint8_t>(i == 0 ? 0 : i * 97 % 256));
        } else if (!(kind.colorType & PNG_COLOR_MASK_ALPHA)) {
          png_color_16 c{};
          c.gray = c.red = t.samples[0];
          if (kind.colorType == PNG_COLOR_TYPE_RGB) {
            c.green = t.samples[1];
            c.blue = t.samples[2];
          }
          t.transparent = c;
        }
        if (t.transparent || !t.paletteAlpha.empty()) out.push_back({base + " with tRNS", t});
        // The file's own background; for a palette picture an entry's colour.
        png_color_16 b{};
        b.index = 1;
        b.gray = static_cast<png_uint_16>(maxOf(depth) / 3);
        b.red = static_cast<png_uint_16>(maxOf(depth) / 5);
        b.green = static_cast<png_uint_16>(maxOf(depth) / 2);
        b.blue = maxOf(depth);
        PngPicture withBackground = (t.transparent || !t.paletteAlpha.empty()) ? t : p;
        withBackground.background = b;
        out.push_back({base + " with bKGD", withBackground});
        // No colour management on either path.
        PngPicture gamma = withBackground;
        gamma.gamma = 0.45455;
        out.push_back({base + " with bKGD and gAMA", gamma});
        PngPicture srgb = t;
        srgb.srgb = true;
        out.push_back({base + " with sRGB", srgb});
        PngPicture linear = t;
        linear.gamma = 1.0;
        out.push_back({base + " with gAMA 1.0", linear});
      }
    }
  }
  {
    // Every grey value over every alpha, against grey 192 and a bKGD.
    PngPicture all;
    all.width = 256;
    all.height = 256;
    all.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    for (std::uint32_t a = 0; a < 256; ++a)
      for (std::uint32_t v = 0; v < 256; ++v)
        all.samples.insert(all.samples.end(), {std::uint16_t(v), std::uint16_t(a)});
    out.push_back({"grey+alpha 8-bit, every value and alpha", all});
    png_color_16 b{};
    b.gray = 40;
    all.background = b;
    out.push_back({"grey+alpha 8-bit, every value and alpha, bKGD 40", all});
  }
  {
    // A palette of 256 entries whose alphas run through every value.
    PngPicture p = picture(PNG_COLOR_TYPE_PALETTE, 8, 32, 8, 99);
    for (std::uint32_t i = 0; i < 256; ++i) p.paletteAlpha.push_back(static_cast<std::uint8_t>(i));
    out.push_back({"palette with every alpha", p});
    png_color_16 b{};
    b.index = 200;
    p.background = b;
    out.push_back({"palette with every alpha, bKGD entry 200", p});
  }
  {
    PngPicture p = picture(PNG_COLOR_TYPE_RGB_ALPHA, 16, 64, 64, 123);
    out.push_back({"RGBA 16-bit, 4096 pixels", p});
    png_color_16 b{};
    b.red = 1000;
    b.green = 40000;
    b.blue = 65535;
    p.background = b;
    out.push_back({"RGBA 16-bit, 4096 pixels, bKGD", p});
    // Gamma tables of other fineness: sBIT below 11 bits widens libpng's steps.
    for (const double gamma : {0.45455, 0.8, 1.6}) {
      for (const png_byte sbit : {0, 8, 10, 12}) {
        PngPicture g = p;
        g.gamma = gamma;
        if (sbit) g.significant = png_color_8{sbit, sbit, sbit, 0, 16};
        out.push_back(
            {"RGBA 16-bit, gAMA " + std::to_string(gamma) + ", sBIT " + std::to_string(sbit), g});
      }
    }
  }
  {
    // 8-bit grey with alpha in linear light against grey 192 and a bKGD.
    PngPicture all = picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 64, 32, 5);
    for (const double gamma : {0.45455, 0.8, 2.2}) {
      all.gamma = gamma;
      out.push_back({"grey+alpha 8-bit, gAMA " + std::to_string(gamma), all});
    }
  }
  return out;
}

TEST(PngDib, SamplesMakeTheLibpngPathsBitmap) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> file = makePng(c.picture);
    ASSERT_FALSE(file.empty());
    ZEF_ImagePtr libpng(ZEF_Image_loadMemory(file));
    ASSERT_TRUE(libpng);
    ZEF_ImagePtr built = fromSamples(file);
    ASSERT_TRUE(built);
    EXPECT_EQ(libpng->rowBytes, built->rowBytes);
    EXPECT_TRUE(libpng->dib == built->dib) << firstDifference(libpng->dib, built->dib);
  }
}

}  // namespace
