/*
 * Checks fixed-width reads and writes in both byte orders, their behaviour past the end of the
 * data, and 32-bit rotations.
 */
#include "zef_common/bytes.h"

#include <array>

#include <gtest/gtest.h>

namespace b = zef::bytes;

TEST(Bytes, ReadsBothByteOrders) {
  const std::array<std::uint8_t, 4> d = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(b::le32(d, 0), 0x44332211u);
  EXPECT_EQ(b::be32(d, 0), 0x11223344u);
  EXPECT_EQ(b::le16(d, 2), 0x4433u);
  EXPECT_EQ(b::be16(d, 2), 0x3344u);
}

TEST(Bytes, OutOfBoundsReadsZeroAndWritesNothing) {
  std::array<std::uint8_t, 4> d = {1, 2, 3, 4};
  // Four bytes from offset 1 would need index 4, one past the end.
  EXPECT_EQ(b::le32(d, 1), 0u);
  EXPECT_EQ(b::le16(d, SIZE_MAX), 0u);
  EXPECT_EQ(b::u8(d, 4), 0u);
  EXPECT_FALSE(b::setLe32(d, 1, 0xFFFFFFFF));
  // Here offset plus width wraps to 0, so a bounds check by plain addition would wrongly pass.
  EXPECT_FALSE(b::setBe16(d, SIZE_MAX - 1, 0xFFFF));
  EXPECT_EQ(d, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(b::setBe32(d, 0, 0xA1B2C3D4));
  EXPECT_EQ(d, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST(Bytes, Rotations) {
  EXPECT_EQ(b::rotl32(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(b::rotr32(0x80000001u, 1), 0xC0000000u);
  EXPECT_EQ(b::rotl32(0x12345678u, 0), 0x12345678u);
}
