// The image object itself: building an empty bitmap, its bounds, the
// reference count.
#include <gtest/gtest.h>

#include "image/image.h"
#include "tarnlo_settings.h"

namespace {

// The depth asked for is rounded up to 1, 4 or 8 bits, and whatever lies above 8 becomes 24, even
// 32. Rows are padded to whole 4-byte units: 10 pixels at 4 bits are 40 bits, so 5 bytes, stored
// as 8.
TEST(ImageCreate, BitsPerPixelRoundUpToTheSupportedSet) {
  struct Row {
    int asked, bits;
    std::uint32_t colors;
    int rowBytes;  // for a width of 10
  };
  const Row rows[] = {
      {0, 1, 2, 4},    {1, 1, 2, 4},   {2, 4, 16, 8},   {4, 4, 16, 8},   {5, 8, 256, 12},
      {8, 8, 256, 12}, {9, 24, 0, 32}, {24, 24, 0, 32}, {32, 24, 0, 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.asked);
    ZEF_ImagePtr image(ZEF_Image_new());
    ASSERT_EQ(ZEF_Image_create(image.get(), 10, 3, r.asked), 1);
    EXPECT_EQ(ZEF_Image_bitsPerPixel(image.get()), r.bits);
    EXPECT_EQ(ZEF_Image_colorsUsed(image.get()), r.colors);
    EXPECT_EQ(image->rowBytes, r.rowBytes);
    // One buffer holds the 40-byte header, 4 bytes per palette entry and the 3 padded rows. At 8
    // bits that is 40 + 1024 + 36 = 1100 bytes.
    EXPECT_EQ(image->dib.size(), 40u + 4 * r.colors + 3u * r.rowBytes);
    for (std::uint8_t v : ZEF_Image_palette(image.get())) ASSERT_EQ(v, 0);
  }
}

TEST(ImageCreate, RefusesEmptyAndOversizedPicturesAndDropsTheOldBitmap) {
  using zef_settings::kImageMaxPixels;
  using zef_settings::kImageMaxSide;
  const int side = static_cast<int>(kImageMaxSide);
  ZEF_ImagePtr image(ZEF_Image_new());
  // Gives the first refusal below a real bitmap to drop; the later sizes start from an image that
  // is already empty.
  ASSERT_EQ(ZEF_Image_create(image.get(), 4, 4, 8), 1);
  struct Size {
    int width, height;
  };
  for (const Size s : {Size{0, 5}, Size{5, 0}, Size{-1, 5}, Size{5, -3}, Size{side + 1, 1},
                       Size{1, side + 1}, Size{100000, 100000}}) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    EXPECT_EQ(ZEF_Image_create(image.get(), s.width, s.height, 24), 0);
    EXPECT_TRUE(image->dib.empty());
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(ZEF_Image_width(image.get()), 0);
    EXPECT_TRUE(ZEF_Image_storedRow(image.get(), 0).empty());
  }
  // The bounds themselves: a full side, and the pixel cap exactly.
  EXPECT_TRUE(ZEF_Image_sizeAllowed(kImageMaxSide, kImageMaxPixels / kImageMaxSide));
  // The division rounds down, so one more row at full width must pass the pixel cap.
  EXPECT_FALSE(ZEF_Image_sizeAllowed(kImageMaxSide, kImageMaxPixels / kImageMaxSide + 1));
  // A refused create leaves the object usable: the same image takes a valid size afterwards.
  EXPECT_EQ(ZEF_Image_create(image.get(), side, 1, 1), 1);
  EXPECT_EQ(ZEF_Image_create(nullptr, 4, 4, 8), 0);
}

TEST(ImageRelease, TheLastReferenceFrees) {
  // A raw pointer, because this test gives back both references by hand; a ZEF_ImagePtr would
  // release once more.
  ZEF_Image* image = ZEF_Image_new();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(ZEF_Image_create(image, 2, 2, 24), 1);
  ZEF_Image_addRef(image);
  EXPECT_EQ(image->refCount.load(), 2);
  ZEF_Image_release(image);
  EXPECT_EQ(image->refCount.load(), 1);
  ZEF_Image_release(image);  // freed: the ASan build sees a leak or a double free otherwise
  ZEF_Image_release(nullptr);
  ZEF_Image_addRef(nullptr);
  EXPECT_EQ(ZEF_Image_width(nullptr), 0);
  EXPECT_TRUE(ZEF_Image_palette(static_cast<const ZEF_Image*>(nullptr)).empty());
}

}  // namespace
