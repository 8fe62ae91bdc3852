// The bitmap a system decoder's plain samples make (png_info + png_dib, what
// the Windows side builds over WIC) against the libpng path's, byte for
// byte, header, palette and padding included: every colour type and depth,
// interlaced and not, with transparency, a background colour, gamma and sRGB
// chunks, and 8-bit grey with alpha over every value and alpha there is.
#include "image/png_dib.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/png_info.h"
#include "image/png_patterns.h"
#include "image/png_samples.h"
#include "support/png_writer.h"
#include "zef_common/bytes.h"

namespace {

using imagetest::withBackground;
using imagetest::withTransparency;
using testsupport::makePng;
using testsupport::PngPicture;

PngPicture picture(int colorType, int depth, std::uint32_t width, std::uint32_t height,
                   std::uint32_t seed) {
  return imagetest::patternPicture(colorType, depth, width, height, seed);
}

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

struct Case {
  std::string name;
  PngPicture picture;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  std::uint32_t seed = 1;
  for (const imagetest::PngKind& kind : imagetest::pngKinds()) {
    for (const int depth : kind.depths) {
      for (const bool interlaced : {false, true}) {
        const std::string base =
            kind.name + std::to_string(depth) + (interlaced ? " interlaced" : "");
        PngPicture p = picture(kind.colorType, depth, 13, 9, seed++);
        p.interlaced = interlaced;
        out.push_back({base, p});
        // A transparent value that the picture holds.
        const PngPicture t = withTransparency(p);
        if (t.transparent || !t.paletteAlpha.empty()) out.push_back({base + " with tRNS", t});
        // The file's own background; for a palette picture an entry's colour.
        const PngPicture background = withBackground(t);
        out.push_back({base + " with bKGD", background});
        // No colour management on either path.
        PngPicture gamma = background;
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

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The file with chunks put in right after IHDR (which ends at byte 33), each with its CRC.
std::vector<std::uint8_t> withChunks(std::vector<std::uint8_t> file,
                                     const std::vector<Chunk>& chunks) {
  std::vector<std::uint8_t> added;
  for (const Chunk& c : chunks) {
    std::uint8_t word[4];
    zef::bytes::storeBe32(word, static_cast<std::uint32_t>(c.data.size()));
    added.insert(added.end(), word, word + 4);
    const std::size_t typeAt = added.size();
    added.insert(added.end(), c.type.begin(), c.type.end());
    added.insert(added.end(), c.data.begin(), c.data.end());
    zef::bytes::storeBe32(
        word, static_cast<std::uint32_t>(
                  crc32(0, added.data() + typeAt, static_cast<uInt>(4 + c.data.size()))));
    added.insert(added.end(), word, word + 4);
  }
  file.insert(file.begin() + 33, added.begin(), added.end());
  return file;
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Chunks libpng keeps, drops or cancels by its own rules, which decide the
// bitmap: a repeated chunk after an invalid one, a tRNS before an RGB
// picture's suggested palette, gamma chunks that disagree or repeat.
TEST(PngDib, ChunksLibpngKeepsOrDropsItsOwnWay) {
  const std::vector<std::uint8_t> greyAlpha =
      makePng(picture(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 13, 9, 3));
  PngPicture rgb = picture(PNG_COLOR_TYPE_RGB, 16, 13, 9, 4);
  const std::vector<std::uint8_t> transparent = {
      static_cast<std::uint8_t>(rgb.samples[0] >> 8), static_cast<std::uint8_t>(rgb.samples[0]),
      static_cast<std::uint8_t>(rgb.samples[1] >> 8), static_cast<std::uint8_t>(rgb.samples[1]),
      static_cast<std::uint8_t>(rgb.samples[2] >> 8), static_cast<std::uint8_t>(rgb.samples[2])};
  const std::vector<std::uint8_t> rgbFile = makePng(rgb);
  const std::vector<std::uint8_t> suggestion = {81, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> rgba16 = makePng(picture(PNG_COLOR_TYPE_RGB_ALPHA, 16, 13, 9, 5));
  struct Spliced {
    const char* name;
    std::vector<std::uint8_t> file;
  };
  const std::vector<Spliced> files = {
      {"an invalid bKGD, then a valid one",
       withChunks(greyAlpha, {{"bKGD", {0, 0, 0, 1}}, {"bKGD", {0, 255}}})},
      {"two valid bKGDs", withChunks(greyAlpha, {{"bKGD", {0, 10}}, {"bKGD", {0, 255}}})},
      {"a tRNS before an RGB picture's palette",
       withChunks(rgbFile, {{"gAMA", be32(45455)}, {"tRNS", transparent}, {"PLTE", suggestion}})},
      {"a tRNS after it",
       withChunks(rgbFile, {{"gAMA", be32(45455)}, {"PLTE", suggestion}, {"tRNS", transparent}})},
      {"an invalid gAMA, then an sRGB", withChunks(greyAlpha, {{"gAMA", be32(0)}, {"sRGB", {0}}})},
      {"two gAMAs", withChunks(greyAlpha, {{"gAMA", be32(45455)}, {"gAMA", be32(100000)}})},
      {"an sRGB, then a gAMA near it",
       withChunks(greyAlpha, {{"sRGB", {0}}, {"gAMA", be32(45000)}})},
      {"an sRGB, then a gAMA far from it",
       withChunks(greyAlpha, {{"sRGB", {0}}, {"gAMA", be32(100000)}})},
      {"a gAMA, then an sRGB", withChunks(greyAlpha, {{"gAMA", be32(80000)}, {"sRGB", {1}}})},
      {"an invalid sBIT, then a valid one",
       withChunks(rgba16, {{"gAMA", be32(45455)}, {"sBIT", {0, 9, 9, 9}}, {"sBIT", {9, 9, 9, 9}}})},
  };
  for (const Spliced& f : files) {
    SCOPED_TRACE(f.name);
    ZEF_ImagePtr libpng(ZEF_Image_loadMemory(f.file));
    ASSERT_TRUE(libpng);
    ZEF_ImagePtr built = fromSamples(f.file);
    ASSERT_TRUE(built);
    EXPECT_TRUE(libpng->dib == built->dib) << firstDifference(libpng->dib, built->dib);
  }
}

}  // namespace
