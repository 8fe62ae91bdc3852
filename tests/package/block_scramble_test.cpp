/*
 * Pins the in-place scramble of an 8-byte block to one known result and checks that unscrambling
 * restores varied blocks.
 */
#include "package/block_scramble.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Block = std::array<std::uint8_t, 8>;

TEST(BlockScramble, Vector) {
  Block b = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  ZEF_Block_scramble(b.data());
  EXPECT_EQ(b, (Block{0x2D, 0xFE, 0xF1, 0x73, 0x53, 0x08, 0x7E, 0xE9}));
  ZEF_Block_unscramble(b.data());
  EXPECT_EQ(b, (Block{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
}

TEST(BlockScramble, UnscrambleInvertsForAnyBlock) {
  // The fixed seed makes a failing round repeatable.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    Block plain;
    for (auto& byte : plain) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat quickly.
      byte = static_cast<std::uint8_t>(seed >> 24);
    }
    Block b = plain;
    ZEF_Block_scramble(b.data());
    ZEF_Block_unscramble(b.data());
    ASSERT_EQ(b, plain);
  }
}

}  // namespace
