// Drawing stretched: pixels repeated and dropped (never blended), clipping
// at the canvas edges, palette pictures through their palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/draw.h"
#include "image/image.h"

namespace {

// The top byte is 0x12 while drawn pixels have 0xFF there, so no drawn pixel can be mistaken for
// an untouched one.
constexpr std::uint32_t kUntouched = 0x12345678;

// A canvas over its own words; stride in words, at least width.
struct TestCanvas {
  // A strideWords of 0 means no padding. The canvas points into words, so words must not be
  // resized afterwards; stride is declared before words because the size of words is computed from
  // it.
  TestCanvas(int width, int height, int strideWords = 0)
      : stride(strideWords ? strideWords : width),
        words(static_cast<std::size_t>(stride * height), kUntouched) {
    canvas.pixels = words.data();
    canvas.width = width;
    canvas.height = height;
    canvas.strideBytes = stride * 4;
  }
  std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y * stride + x)]; }
  // Rows of the visible part, as text, for readable failures.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int y = 0; y < canvas.height; ++y) {
      std::string line;
      for (int x = 0; x < canvas.width; ++x) {
        const std::uint32_t v = at(x, y);
        // The low byte is blue, which lettered() sets to the pixel's index: 5 reads back as 'F'.
        // An untouched word shows as '.'.
        line += v == kUntouched ? '.' : static_cast<char>('A' + (v & 0xFF));
      }
      out.push_back(line);
    }
    return out;
  }
  int stride;
  std::vector<std::uint32_t> words;
  ZEF_Canvas canvas;
};

// A 24-bit picture whose pixel (x, y) has blue = letter index, so the canvas
// reads back as letters: row y, column x gets 'A' + y * width + x.
ZEF_ImagePtr lettered(int width, int height) {
  ZEF_ImagePtr image(ZEF_Image_new());
  EXPECT_EQ(ZEF_Image_create(image.get(), width, height, 24), 1);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so the picture's row 0 goes into stored row height - 1.
    auto row = ZEF_Image_storedRow(image.get(), height - 1 - y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(y * width + x);  // blue
      row[3 * x + 1] = 0x80;                                  // green
      row[3 * x + 2] = 0x40;                                  // red
    }
  }
  return image;
}

using Rows = std::vector<std::string>;

// The expected letters follow from sampling under each target pixel's centre: target column i of
// width w shows source column (2i + 1) * imageWidth / (2w), rounded down, and rows work alike. For
// 4 into 2 that gives columns 1 and 3 of rows 1 and 3, indices 5, 7, 13 and 15: "FH", "NP". For 3
// into 7 the columns are 0, 0, 1, 1, 1, 2, 2.
TEST(ImageDraw, StretchesByRepeatingAndDroppingPixels) {
  struct Case {
    const char* name;
    int imageWidth, imageHeight;
    int canvasWidth, canvasHeight;
    int x, y, width, height;
    Rows expected;
  };
  // Clipping must not shift the sampling. With a 4 x 4 target at (-2, -2), canvas column 0 is
  // target column 2, which shows source column 5 * 2 / 8 = 1; the same holds for rows, so the
  // visible corner is all 'D' and canvas column 2 lies past the target's edge.
  const Case cases[] = {
      {"same size", 2, 2, 2, 2, 0, 0, 2, 2, {"AB", "CD"}},
      {"twice as large", 2, 2, 4, 4, 0, 0, 4, 4, {"AABB", "AABB", "CCDD", "CCDD"}},
      {"half as large: the pixel under each centre", 4, 4, 2, 2, 0, 0, 2, 2, {"FH", "NP"}},
      {"3 columns into 7", 3, 1, 7, 1, 0, 0, 7, 1, {"AABBBCC"}},
      {"one pixel everywhere", 1, 1, 3, 2, 0, 0, 3, 2, {"AAA", "AAA"}},
      {"offset inside the canvas", 2, 1, 5, 3, 1, 1, 4, 1, {".....", ".AABB", "....."}},
      {"clipped at the top left", 2, 2, 3, 3, -2, -2, 4, 4, {"DD.", "DD.", "..."}},
      {"clipped at the bottom right", 2, 2, 3, 3, 1, 1, 4, 4, {"...", ".AA", ".AA"}},
      {"larger than the canvas on all sides", 3, 3, 2, 2, -1, -1, 4, 4, {"EE", "EE"}},
      {"wholly outside", 2, 2, 3, 3, 3, 0, 2, 2, {"...", "...", "..."}},
      {"wholly above", 2, 2, 3, 3, 0, -2, 2, 2, {"...", "...", "..."}},
      {"empty rectangle", 2, 2, 2, 2, 0, 0, 0, 2, {"..", ".."}},
      {"negative size", 2, 2, 2, 2, 1, 1, -1, -1, {"..", ".."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEF_ImagePtr image = lettered(c.imageWidth, c.imageHeight);
    TestCanvas canvas(c.canvasWidth, c.canvasHeight);
    ZEF_Image_draw(image.get(), canvas.canvas, c.x, c.y, c.width, c.height);
    EXPECT_EQ(canvas.rows(), c.expected);
  }
}

TEST(ImageDraw, PixelsAreOpaqueRgbWordsFromBgrBytes) {
  ZEF_ImagePtr image(ZEF_Image_new());
  ASSERT_EQ(ZEF_Image_create(image.get(), 1, 1, 24), 1);
  auto row = ZEF_Image_storedRow(image.get(), 0);
  row[0] = 0x33;  // blue
  row[1] = 0x22;  // green
  row[2] = 0x11;  // red
  TestCanvas canvas(1, 1);
  ZEF_Image_draw(image.get(), canvas.canvas, 0, 0, 1, 1);
  // Stored bytes 33 22 11 become one word with red in the high colour byte and 0xFF above it.
  EXPECT_EQ(canvas.at(0, 0), 0xFF112233u);
}

// The same 3 x 2 index pattern is packed at each palette depth, so one expected result serves all
// three.
TEST(ImageDraw, PaletteImagesGoThroughTheirPalette) {
  for (const int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    // 3 x 2: indices 1, 0, 1 on top; 0, 1, 1 below.
    ZEF_ImagePtr image(ZEF_Image_new());
    ASSERT_EQ(ZEF_Image_create(image.get(), 3, 2, bits), 1);
    auto palette = ZEF_Image_palette(image.get());
    const std::uint8_t zero[4] = {0x01, 0x02, 0x03, 0};  // blue, green, red
    const std::uint8_t one[4] = {0xA1, 0xB2, 0xC3, 0};
    std::copy(zero, zero + 4, palette.begin());
    // A palette entry takes four bytes, so index 1 starts at byte 4.
    std::copy(one, one + 4, palette.begin() + 4);
    const int top[3] = {1, 0, 1};
    const int bottom[3] = {0, 1, 1};
    // At 4 and 1 bits several pixels share a byte, so each is ORed in, which relies on a new
    // picture's rows starting as zeros. The leftmost pixel takes the highest bits: the top row 1,
    // 0, 1 packs to 0x10 0x10 at 4 bits and to 0xA0 at 1 bit.
    const auto put = [&](int storedRow, const int* indices) {
      auto row = ZEF_Image_storedRow(image.get(), storedRow);
      for (int x = 0; x < 3; ++x) {
        if (bits == 8) row[x] = static_cast<std::uint8_t>(indices[x]);
        if (bits == 4) row[x / 2] |= static_cast<std::uint8_t>(indices[x] << (x % 2 ? 0 : 4));
        if (bits == 1) row[0] |= static_cast<std::uint8_t>(indices[x] << (7 - x));
      }
    };
    put(1, top);  // stored last: the picture's top row
    put(0, bottom);
    TestCanvas canvas(3, 2);
    ZEF_Image_draw(image.get(), canvas.canvas, 0, 0, 3, 2);
    const std::uint32_t c0 = 0xFF030201, c1 = 0xFFC3B2A1;
    // The stride equals the width here, so words holds just the six pixels, top row first.
    EXPECT_EQ(canvas.words, (std::vector<std::uint32_t>{c1, c0, c1, c0, c1, c1}));
  }
}

TEST(ImageDraw, RowPaddingOfTheCanvasIsLeftAlone) {
  ZEF_ImagePtr image = lettered(2, 2);
  TestCanvas canvas(2, 2, 3);  // one spare word at the end of each row
  ZEF_Image_draw(image.get(), canvas.canvas, 0, 0, 2, 2);
  EXPECT_EQ(canvas.rows(), (Rows{"AB", "CD"}));
  // With a stride of 3 words and 2 visible columns, words 2 and 5 are the spare ones, which rows()
  // does not show.
  EXPECT_EQ(canvas.words[2], kUntouched);
  EXPECT_EQ(canvas.words[5], kUntouched);
}

TEST(ImageDraw, NothingHappensWithoutAPictureOrAUsableCanvas) {
  ZEF_ImagePtr image = lettered(2, 2);
  ZEF_ImagePtr empty(ZEF_Image_new());
  TestCanvas canvas(2, 2);
  ZEF_Image_draw(nullptr, canvas.canvas, 0, 0, 2, 2);
  ZEF_Image_draw(empty.get(), canvas.canvas, 0, 0, 2, 2);
  EXPECT_EQ(canvas.rows(), (Rows{"..", ".."}));

  // Spoils one field of a fresh canvas, draws, and returns true if all four words are unchanged.
  // Two pixels need a stride of 8 bytes: 4 is too short, and 9 is long enough but not a multiple
  // of 4.
  const auto unusable = [&](auto change) {
    TestCanvas c(2, 2);
    change(c.canvas);
    ZEF_Image_draw(image.get(), c.canvas, 0, 0, 2, 2);
    return c.words == std::vector<std::uint32_t>(4, kUntouched);
  };
  EXPECT_TRUE(unusable([](ZEF_Canvas& c) { c.strideBytes = 4; }));  // shorter than a row
  EXPECT_TRUE(unusable([](ZEF_Canvas& c) { c.strideBytes = 9; }));  // not whole words
  EXPECT_TRUE(unusable([](ZEF_Canvas& c) { c.width = 0; }));
  EXPECT_TRUE(unusable([](ZEF_Canvas& c) { c.height = -1; }));
  // There is no buffer to compare afterwards; the check is that the call returns without writing
  // through the canvas's pixel pointer.
  ZEF_Canvas none;
  ZEF_Image_draw(image.get(), none, 0, 0, 2, 2);  // no pixels at all: nothing to write to
}

}  // namespace
