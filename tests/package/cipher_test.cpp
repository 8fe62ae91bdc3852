#include "package/cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "package/builder/tea_encipher.h"
#include "tarnlo_settings.h"

namespace {

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t start = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

TEST(KeyXor, AppliesTheKeyCyclicallyAndUndoesItself) {
  std::vector<std::uint8_t> zeros(19, 0);
  ZEF_Cipher_xorKey8(zeros);
  for (std::size_t i = 0; i < zeros.size(); ++i)
    EXPECT_EQ(zeros[i], zef_settings::kTrailerKey[i % 8]) << i;
  const auto plain = counting(19, 0x40);
  auto data = plain;
  ZEF_Cipher_xorKey8(data);
  EXPECT_NE(data, plain);
  ZEF_Cipher_xorKey8(data);
  EXPECT_EQ(data, plain);
  ZEF_Cipher_xorKey8(nullptr, 8);  // no crash
}

TEST(Tea, PublishedVectorBothWays) {
  const std::array<std::uint8_t, 8> plain = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::array<std::uint8_t, 8> cipher = {0xD8, 0x53, 0x7C, 0x2E, 0xB4, 0xB0, 0x48, 0xCF};
  auto b = plain;
  ZEF_Builder_teaEncipher(b);
  EXPECT_EQ(b, cipher);
  ZEF_Cipher_teaDecipher(b);
  EXPECT_EQ(b, plain);
}

// Lengths that exercise the interleaved groups, the single-block loop after
// them and both together.
TEST(Tea, DecipherUndoesEncipherAtEveryGrouping) {
  for (std::size_t len : {0u, 8u, 56u, 64u, 72u, 128u, 136u, 8u * 100}) {
    const auto plain = counting(len, 3);
    auto data = plain;
    ZEF_Builder_teaEncipher(data);
    if (len) {
      EXPECT_NE(data, plain) << len;
    }
    ZEF_Cipher_teaDecipher(data);
    EXPECT_EQ(data, plain) << len;
  }
}

TEST(Tea, BlocksAreIndependent) {
  // Each block of a long buffer deciphers as it would alone.
  auto data = counting(8 * 19, 7);
  auto whole = data;
  ZEF_Cipher_teaDecipher(whole);
  for (std::size_t i = 0; i < data.size(); i += 8) {
    std::array<std::uint8_t, 8> block;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i), 8, block.begin());
    ZEF_Cipher_teaDecipher(block);
    EXPECT_TRUE(
        std::equal(block.begin(), block.end(), whole.begin() + static_cast<std::ptrdiff_t>(i)))
        << "block at " << i;
  }
}

TEST(Tea, PartialFinalBlockIsZeroPaddedAndWrittenBackInPlace) {
  // 13 bytes inside a larger buffer: the 3 bytes past the end must stay.
  auto buf = counting(16, 0x20);
  const auto before = buf;
  ZEF_Cipher_teaDecipher(buf.data(), 13);

  std::array<std::uint8_t, 8> first, tail{};
  std::copy_n(before.begin(), 8, first.begin());
  std::copy_n(before.begin() + 8, 5, tail.begin());
  ZEF_Cipher_teaDecipher(first);
  ZEF_Cipher_teaDecipher(tail);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), buf.begin()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 5, buf.begin() + 8));
  EXPECT_EQ(buf[13], before[13]);
  EXPECT_EQ(buf[14], before[14]);
  EXPECT_EQ(buf[15], before[15]);
  ZEF_Cipher_teaDecipher(nullptr, 13);  // no crash
}

}  // namespace
