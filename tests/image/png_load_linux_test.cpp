// PNG decoding: every colour type and bit depth, made by libpng's writer,
// decoded interlaced and not, compared pixel by pixel with what was written;
// the bitmap's layout. (The files that must fail are refused on both systems
// in png_fixtures_test.cpp.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/dib_reader.h"
#include "image/image.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace {

using imagetest::grey;
using imagetest::rgbAt;
using testsupport::makePng;
using testsupport::PngPicture;

// 13 x 9: odd widths leave part-filled bytes at low depths, and 9 rows put
// pixels into every one of the seven interlace passes.
constexpr std::uint32_t kWidth = 13;
constexpr std::uint32_t kHeight = 9;

// The shift is done on an unsigned 1, so depth 16 gives 65535 and depth 1 gives 1.
std::uint32_t maxSample(int bitDepth) { return (1u << bitDepth) - 1; }

// Tests one bit of the colour type, which grey+alpha and RGBA carry. A palette picture counts as
// having no alpha here even when it has a tRNS, since its alpha belongs to the entries and not to
// the samples.
bool hasAlpha(int colorType) { return colorType & PNG_COLOR_MASK_ALPHA; }

// A colour sample at (x, y) of channel c, spread over the whole range.
std::uint16_t colorSample(std::uint32_t x, std::uint32_t y, int c, int bitDepth) {
  // The channel offset of 83 keeps red, green and blue apart, so swapped channels show up: pixel
  // (1, 0) gets 37, 120 and 203.
  const std::uint32_t v = (x * 37 + y * 59 + static_cast<std::uint32_t>(c) * 83) & 0xFF;
  // The low byte follows its own formula, so a reader that took the wrong half of the sample would
  // be noticed. Pixel (1, 0), channel 0: 37 << 8 with 11 below it, 9483.
  if (bitDepth == 16) return static_cast<std::uint16_t>((v << 8) | ((x * 11 + y) & 0xFF));
  // The modulo brings the value into the depth's range: 37 becomes 1 at 2 bits and stays 37 at 8.
  return static_cast<std::uint16_t>(v % (maxSample(bitDepth) + 1));
}

// Alpha runs through transparent, opaque and half.
std::uint16_t alphaSample(std::uint32_t x, std::uint32_t y, int bitDepth) {
  const std::uint32_t max = maxSample(bitDepth);
  const std::uint32_t choices[] = {0, max, max / 2};
  // Neighbours in a row take the three alphas in turn, and the next row starts two steps further
  // on: row 0 begins transparent, opaque, half, row 1 begins half, transparent, opaque.
  return static_cast<std::uint16_t>(choices[(x + 2 * y) % 3]);
}

// Samples go in row by row with a pixel's channels side by side, one 16-bit element per sample
// even at 1 bit deep. sampleAt counts on this order. For a palette type the samples are indices,
// and the palette itself is left for paletted to fill.
PngPicture pattern(int colorType, int bitDepth) {
  PngPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.colorType = colorType;
  picture.bitDepth = bitDepth;
  const int channels = testsupport::pngChannels(colorType);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < channels; ++c)
        picture.samples.push_back(hasAlpha(colorType) && c == channels - 1
                                      ? alphaSample(x, y, bitDepth)
                                      : colorSample(x, y, c, bitDepth));
  return picture;
}

PngPicture paletted(int bitDepth) {
  PngPicture picture = pattern(PNG_COLOR_TYPE_PALETTE, bitDepth);
  // One entry for each index the depth can express, so no sample from pattern points past the
  // palette. At 8 bits the casts wrap (entry 255 is 9, 73, 249), but the reds still run through
  // 256 different values, so no two entries are alike.
  for (std::uint32_t i = 0; i <= maxSample(bitDepth); ++i)
    picture.palette.push_back({static_cast<png_byte>(10 + i), static_cast<png_byte>(200 - i / 2),
                               static_cast<png_byte>(i * 7)});
  return picture;
}

std::uint16_t sampleAt(const PngPicture& picture, std::uint32_t x, std::uint32_t y, int c) {
  const int channels = testsupport::pngChannels(picture.colorType);
  // For a 13-wide RGB picture, channel 1 of pixel (2, 1) is element (13 + 2) * 3 + 1 = 46. Nothing
  // checks the bounds; callers stay inside the picture and its channels.
  return picture.samples[(y * picture.width + x) * channels + c];
}

// Packs the way rgbAt does, so the two can be compared. Each part must already fit 8 bits, or it
// would spill into the channel above; 16-bit samples are shifted down first.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r << 16) | (g << 8) | b;
}

std::uint32_t paletteColor(const PngPicture& picture, std::uint32_t index) {
  // The index must be below the palette's size, which is why a case that shortens the palette also
  // has to reduce its samples.
  const png_color& e = picture.palette[index];
  return rgb(e.red, e.green, e.blue);
}

// value x alpha over background, all in the same range.
std::uint32_t over(std::uint32_t value, std::uint32_t alpha, std::uint32_t background,
                   std::uint32_t max) {
  // Adding max / 2 rounds to nearest: 100 at alpha 127 over 192 is (12700 + 24576 + 127) / 255 =
  // 146. At max 65535 the sum reaches at most 65535 * 65535 + 32767, which just fits 32 bits.
  // Alpha must not exceed max, or the unsigned subtraction wraps.
  return (value * alpha + background * (max - alpha) + max / 2) / max;
}

using Expected = std::function<std::uint32_t(const PngPicture&, std::uint32_t x, std::uint32_t y)>;

// One picture and what its bitmap must look like: bits and colors are the depth and palette size
// expected of the decoded image, which differ from the PNG's own where a bitmap has no such form.
// The expected function is handed the picture on each call, so it need not hold a copy.
struct DecodeCase {
  std::string name;
  PngPicture picture;
  int bits;
  std::uint32_t colors;
  Expected expected;
  int tolerance = 0;  // per channel, where libpng's compositing rounds its own way
};

// The pictures come from pattern or paletted and so are 13 x 9, which the test takes for granted
// when it checks sizes and walks the pixels.
std::vector<DecodeCase> decodeCases() {
  std::vector<DecodeCase> cases;
  // The factor 255 / max is exact for the depths used here: 255, 85, 17 and 1. At 16 bits it would
  // be 0, so that depth has its own function below.
  const auto greyRamp = [](int depth) {
    return [depth](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
      return grey(sampleAt(s, x, y, 0) * (255 / maxSample(depth)));
    };
  };
  cases.push_back({"grey 1-bit", pattern(PNG_COLOR_TYPE_GRAY, 1), 1, 2, greyRamp(1)});
  cases.push_back({"grey 2-bit", pattern(PNG_COLOR_TYPE_GRAY, 2), 4, 16, greyRamp(2)});
  cases.push_back({"grey 4-bit", pattern(PNG_COLOR_TYPE_GRAY, 4), 4, 16, greyRamp(4)});
  cases.push_back({"grey 8-bit", pattern(PNG_COLOR_TYPE_GRAY, 8), 8, 256, greyRamp(8)});
  cases.push_back({"grey 16-bit", pattern(PNG_COLOR_TYPE_GRAY, 16), 8, 256,
                   [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
                     return grey(sampleAt(s, x, y, 0) >> 8);
                   }});
  const Expected fromPalette = [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
    return paletteColor(s, sampleAt(s, x, y, 0));
  };
  cases.push_back({"palette 1-bit", paletted(1), 1, 2, fromPalette});
  cases.push_back({"palette 2-bit", paletted(2), 4, 16, fromPalette});
  cases.push_back({"palette 4-bit", paletted(4), 4, 16, fromPalette});
  cases.push_back({"palette 8-bit", paletted(8), 8, 256, fromPalette});
  {
    // Fewer entries than the depth allows; the rest of the palette stays 0.
    PngPicture picture = paletted(8);
    picture.palette.resize(5);
    // Without this, samples of 5 and up would have no entry to look up. The image is still
    // expected to report 256 colours, as the bitmap's table keeps its full size.
    for (auto& v : picture.samples) v = static_cast<std::uint16_t>(v % 5);
    cases.push_back({"palette 8-bit, 5 entries", picture, 8, 256, fromPalette});
  }
  const Expected colors8 = [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
    return rgb(sampleAt(s, x, y, 0), sampleAt(s, x, y, 1), sampleAt(s, x, y, 2));
  };
  const Expected colors16 = [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
    return rgb(sampleAt(s, x, y, 0) >> 8, sampleAt(s, x, y, 1) >> 8, sampleAt(s, x, y, 2) >> 8);
  };
  cases.push_back({"RGB 8-bit", pattern(PNG_COLOR_TYPE_RGB, 8), 24, 0, colors8});
  cases.push_back({"RGB 16-bit", pattern(PNG_COLOR_TYPE_RGB, 16), 24, 0, colors16});
  // 8-bit RGBA keeps its colours as stored, whatever the alpha says.
  cases.push_back({"RGBA 8-bit", pattern(PNG_COLOR_TYPE_RGB_ALPHA, 8), 24, 0, colors8});
  // At 16 bits the pixel is not 32 bits deep: it is composited against grey 192.
  cases.push_back({"RGBA 16-bit against grey 192", pattern(PNG_COLOR_TYPE_RGB_ALPHA, 16), 24, 0,
                   [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
                     const std::uint32_t a = sampleAt(s, x, y, 3);
                     std::uint32_t out = 0;
                     // The blend is done at 16 bits and cut to the high byte afterwards. 192 * 257
                     // is 0xC0C0, grey 192 widened to 16 bits, so a fully transparent pixel comes
                     // out as 192 in each channel.
                     for (int c = 0; c < 3; ++c)
                       out = (out << 8) | (over(sampleAt(s, x, y, c), a, 192 * 257, 65535) >> 8);
                     return out;
                   },
                   1});
  // The background is on the 8-bit scale and is captured by value, because the returned function
  // outlives this call.
  const auto greyOver = [](std::uint32_t background) {
    return [background](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
      return grey(over(sampleAt(s, x, y, 0), sampleAt(s, x, y, 1), background, 255));
    };
  };
  cases.push_back({"grey+alpha 8-bit against grey 192", pattern(PNG_COLOR_TYPE_GRAY_ALPHA, 8), 8,
                   256, greyOver(192), 1});
  {
    PngPicture picture = pattern(PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    png_color_16 background{};
    // The bKGD grey is given at the picture's own depth, here 40 out of 255, and takes the place
    // of the default 192.
    background.gray = 40;
    picture.background = background;
    cases.push_back({"grey+alpha 8-bit against its bKGD", picture, 8, 256, greyOver(40), 1});
  }
  // 32 bits deep: taken as RGB, the alpha dropped, nothing composited.
  cases.push_back({"grey+alpha 16-bit", pattern(PNG_COLOR_TYPE_GRAY_ALPHA, 16), 24, 0,
                   [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
                     return grey(sampleAt(s, x, y, 0) >> 8);
                   }});
  {
    // A palette with transparency: its entries are composited against grey 192.
    PngPicture picture = paletted(4);
    // Three alphas for sixteen entries: entry 0 turns into plain grey 192, entry 1 keeps its
    // colour, entry 2 is blended (its red 12 becomes 102), and the entries from 3 on count as
    // opaque.
    picture.paletteAlpha = {0, 255, 128};
    cases.push_back({"palette 4-bit with tRNS", picture, 4, 16,
                     [](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
                       const std::uint32_t index = sampleAt(s, x, y, 0);
                       const std::uint32_t color = paletteColor(s, index);
                       // Entries past the end of the alpha list are opaque. Returning here also
                       // keeps the next line from reading beyond the list.
                       if (index >= s.paletteAlpha.size()) return color;
                       const std::uint32_t a = s.paletteAlpha[index];
                       std::uint32_t out = 0;
                       for (int shift = 16; shift >= 0; shift -= 8)
                         out = (out << 8) | over((color >> shift) & 0xFF, a, 192, 255);
                       return out;
                     },
                     1});
  }
  for (const int depth : {1, 2, 4, 8}) {
    // One grey marked transparent: it shows as the grey nearest 192 the
    // depth has (white, 170, 187, 192), its neighbours untouched.
    PngPicture picture = pattern(PNG_COLOR_TYPE_GRAY, depth);
    png_color_16 transparent{};
    transparent.gray = 1;
    picture.transparent = transparent;
    cases.push_back({"grey " + std::to_string(depth) + "-bit with a transparent grey", picture,
                     depth == 2 ? 4 : depth,
                     depth == 8   ? 256u
                     : depth == 1 ? 2u
                                  : 16u,
                     [depth](const PngPicture& s, std::uint32_t x, std::uint32_t y) {
                       const std::uint32_t max = maxSample(depth);
                       const std::uint32_t v = sampleAt(s, x, y, 0);
                       // Scales 192 to the depth with rounding, giving samples 1, 2, 11 and 192
                       // for depths 1, 2, 4 and 8. At 1 bit that is the marked value itself, so
                       // the picture looks the same as without a tRNS.
                       const std::uint32_t shown = v == 1 ? (192 * max + 127) / 255 : v;
                       return grey(shown * (255 / max));
                     }});
  }
  {
    // A bKGD without alpha to composite changes nothing.
    PngPicture picture = pattern(PNG_COLOR_TYPE_RGB, 8);
    png_color_16 background{};
    background.red = 1;
    background.green = 2;
    background.blue = 3;
    picture.background = background;
    cases.push_back({"RGB 8-bit with bKGD", picture, 24, 0, colors8});
  }
  return cases;
}

// Compares channel by channel, because the packed numbers mislead: 0x010000 and 0x00FFFF are 1
// apart as integers but 255 apart in green and blue. The top byte is ignored.
int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // The casts come before the subtraction so that a negative difference stays negative and does
    // not wrap.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

TEST(PngLoad, EveryColourTypeAndDepthDecodesToWhatWasWritten) {
  for (const DecodeCase& c : decodeCases()) {
    SCOPED_TRACE(c.name);
    // A copy, since the case is const and the interlace flag is switched between the two rounds.
    PngPicture picture = c.picture;
    std::vector<ZEF_ImagePtr> twins;
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
      picture.interlaced = interlaced;
      const std::vector<std::uint8_t> file = makePng(picture);
      ASSERT_FALSE(file.empty());
      ZEF_ImagePtr image(ZEF_Image_loadMemory(file));
      ASSERT_TRUE(image);
      EXPECT_EQ(ZEF_Image_width(image.get()), static_cast<int>(kWidth));
      EXPECT_EQ(ZEF_Image_height(image.get()), static_cast<int>(kHeight));
      EXPECT_EQ(ZEF_Image_bitsPerPixel(image.get()), c.bits);
      EXPECT_EQ(ZEF_Image_colorsUsed(image.get()), c.colors);
      int mismatches = 0;
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          const std::uint32_t want = c.expected(picture, x, y);
          const std::uint32_t got = rgbAt(image.get(), static_cast<int>(x), static_cast<int>(y));
          // The counter moves only when the tolerance is exceeded, so the first three bad pixels
          // are printed and the rest are just counted for the check after the loops.
          if (channelDistance(want, got) > c.tolerance && mismatches++ < 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): want " << std::hex << want
                          << ", got " << got;
        }
      }
      EXPECT_EQ(mismatches, 0);
      // The move leaves image empty, so it has to come after the last use of it.
      twins.push_back(std::move(image));
    }
    // Byte for byte the same bitmap, padding included.
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0]->dib, twins[1]->dib);
  }
}

TEST(PngLoad, BitmapLayoutHeaderBottomUpRowsAndBgrOrder) {
  // 10 x 2 RGB: the top row red, the bottom row blue.
  PngPicture picture;
  picture.width = 10;
  picture.height = 2;
  picture.colorType = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < 10; ++i) picture.samples.insert(picture.samples.end(), {255, 0, 0});
  for (int i = 0; i < 10; ++i) picture.samples.insert(picture.samples.end(), {0, 0, 255});
  ZEF_ImagePtr image(ZEF_Image_loadMemory(makePng(picture)));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->refCount.load(), 1);
  EXPECT_EQ(image->format, 3u);
  EXPECT_EQ(image->rowBytes, 32);  // 30 bytes of pixels, rounded up to 4
  // Header of 40 bytes, no palette, two rows of 32: 104 bytes. It is an ASSERT because the reads
  // below need those bytes to exist.
  ASSERT_EQ(image->dib.size(), 40u + 2 * 32);
  // pixels points into the dib vector's own storage, so anything that made the vector reallocate
  // would leave it dangling.
  EXPECT_EQ(image->pixels, image->dib.data() + 40);

  namespace b = zef::bytes;
  const auto header = ZEF_Image_header(image.get());
  EXPECT_EQ(b::le32(header, kZEF_BmpSize), 40u);
  EXPECT_EQ(b::le32(header, kZEF_BmpWidth), 10u);
  // A positive height is what marks a bitmap's rows as stored bottom-up.
  EXPECT_EQ(b::le32(header, kZEF_BmpHeight), 2u);
  EXPECT_EQ(b::le16(header, kZEF_BmpPlanes), 1u);
  EXPECT_EQ(b::le16(header, kZEF_BmpBitCount), 24u);
  EXPECT_EQ(b::le32(header, kZEF_BmpCompression), 0u);
  // Two rows of 32 bytes, padding counted, header not.
  EXPECT_EQ(b::le32(header, kZEF_BmpSizeImage), 64u);
  EXPECT_EQ(b::le32(header, kZEF_BmpXPelsPerMeter), 3780u);
  EXPECT_EQ(b::le32(header, kZEF_BmpYPelsPerMeter), 3780u);
  // rgbAt multiplies this field by 4 to step over the palette, so 0 puts the pixels straight after
  // the header.
  EXPECT_EQ(b::le32(header, kZEF_BmpClrUsed), 0u);
  EXPECT_EQ(b::le32(header, kZEF_BmpClrImportant), 0u);

  // Stored row 0 is the picture's bottom (blue) row; blue comes first.
  const auto bottom = ZEF_Image_storedRow(image.get(), 0);
  const auto top = ZEF_Image_storedRow(image.get(), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(bottom.begin(), bottom.begin() + 3),
            (std::vector<std::uint8_t>{255, 0, 0}));
  // Red ends up in the third byte, the order blue, green, red.
  EXPECT_EQ(std::vector<std::uint8_t>(top.begin(), top.begin() + 3),
            (std::vector<std::uint8_t>{0, 0, 255}));
  // The two padding bytes of each row stay 0.
  EXPECT_EQ(bottom[30], 0);
  EXPECT_EQ(bottom[31], 0);
}

TEST(PngLoad, TwoBitGreyBecomesFourBitWithItsFourGreys) {
  PngPicture picture;
  picture.width = 5;
  picture.height = 1;
  picture.bitDepth = 2;
  // Each of the four greys appears, and the odd fifth pixel leaves half a byte to pad.
  picture.samples = {0, 1, 2, 3, 1};
  ZEF_ImagePtr image(ZEF_Image_loadMemory(makePng(picture)));
  ASSERT_TRUE(image);
  EXPECT_EQ(ZEF_Image_bitsPerPixel(image.get()), 4);
  EXPECT_EQ(image->rowBytes, 4);
  const auto palette = ZEF_Image_palette(image.get());
  // Sixteen entries of four bytes. It must hold before the first 16 bytes are taken below.
  ASSERT_EQ(palette.size(), 64u);
  const std::vector<std::uint8_t> firstFour(palette.begin(), palette.begin() + 16);
  EXPECT_EQ(firstFour, (std::vector<std::uint8_t>{0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255,
                                                  255, 255, 0}));
  // Entries 4 to 15, which no 2-bit sample can reach, stay zero.
  for (std::size_t i = 16; i < palette.size(); ++i) EXPECT_EQ(palette[i], 0) << i;
  const auto row = ZEF_Image_storedRow(image.get(), 0);
  // Five pixels of 4 bits, the left one in the high half: 0 and 1 make 0x01, 2 and 3 make 0x23,
  // the last 1 makes 0x10 with an empty low half, and one byte pads the row to 4.
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.end()),
            (std::vector<std::uint8_t>{0x01, 0x23, 0x10, 0x00}));
}

TEST(PngLoad, PaletteEntriesAreCopiedBlueGreenRed) {
  PngPicture picture;
  picture.width = 2;
  picture.colorType = PNG_COLOR_TYPE_PALETTE;
  picture.bitDepth = 1;
  picture.palette = {{10, 20, 30}, {40, 50, 60}};
  // The indices are in reverse order, so the first pixel uses the second entry.
  picture.samples = {1, 0};
  ZEF_ImagePtr image(ZEF_Image_loadMemory(makePng(picture)));
  ASSERT_TRUE(image);
  const auto palette = ZEF_Image_palette(image.get());
  // The fourth byte of an entry is 0, not an alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(palette.begin(), palette.end()),
            (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 0}));
  // The leftmost pixel sits in the highest bit, so indices 1, 0 give 0x80.
  EXPECT_EQ(ZEF_Image_storedRow(image.get(), 0)[0], 0x80);
}

TEST(PngLoad, FromAFile) {
  testsupport::TempDir dir;
  PngPicture picture = pattern(PNG_COLOR_TYPE_RGB, 8);
  const auto file = dir.put("map.png", makePng(picture));
  ZEF_ImagePtr fromFile(ZEF_Image_load(file));
  ZEF_ImagePtr fromMemory(ZEF_Image_loadMemory(makePng(picture)));
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromMemory);
  // Loading by path and loading the same bytes from memory must give one and the same bitmap.
  EXPECT_EQ(fromFile->dib, fromMemory->dib);

  // A path that cannot be read gives a null image.
  EXPECT_EQ(ZEF_Image_load(dir / "missing.png"), nullptr);
  EXPECT_EQ(ZEF_Image_load(dir.path()), nullptr);  // a folder
}

}  // namespace
