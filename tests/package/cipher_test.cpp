#include "package/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <span>
#include <vector>

#include "package/builder/tea_encipher.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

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

// The textbook form, one block through all cycles: what every kernel and
// every split must agree with.
void referenceDecipher(std::uint8_t* p, std::size_t length) {
  for (std::size_t at = 0; at < length; at += 8) {
    std::array<std::uint8_t, 8> block{};
    const std::size_t n = std::min<std::size_t>(8, length - at);
    std::copy_n(p + at, n, block.begin());
    const auto& k = zef_settings::kTeaKey;
    std::uint32_t v0 = zef::bytes::loadBe32(block.data()),
                  v1 = zef::bytes::loadBe32(block.data() + 4);
    std::uint32_t sum = kTeaDelta * 32;
    for (int c = 0; c < 32; ++c) {
      v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
      v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
      sum -= kTeaDelta;
    }
    zef::bytes::storeBe32(block.data(), v0);
    zef::bytes::storeBe32(block.data() + 4, v1);
    std::copy_n(block.begin(), n, p + at);
  }
}

// Lengths around every loop boundary of both kernels (groups of 64 and 128
// bytes, single blocks, the partial block), with guard bytes after the end.
TEST(Tea, EveryKernelMatchesTheReference) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {4093u, 4096u, 65543u}) lengths.push_back(n);
  for (const ZEF_TeaKernel kernel : {ZEF_TeaKernel::generic, ZEF_TeaKernel::avx2}) {
    if (!ZEF_Cipher_teaKernelAvailable(kernel)) {
      std::printf("this CPU has no AVX2: only the generic kernel is compared\n");
      continue;
    }
    for (std::size_t n : lengths) {
      auto data = counting(n + 8, static_cast<std::uint8_t>(n));
      auto want = data;
      referenceDecipher(want.data(), n);
      ZEF_Cipher_teaDecipherWith(kernel, data.data(), n);
      ASSERT_EQ(data, want) << "kernel " << static_cast<int>(kernel) << " length " << n;
    }
  }
  EXPECT_TRUE(ZEF_Cipher_teaKernelAvailable(ZEF_Cipher_teaKernel()));
}

// Split into block ranges over several threads, the bytes are those of one
// thread: for one block, a short last block, a single short block, sizes
// that do not split evenly, and ranges that each count blocks from their
// own first byte (as region entries do). Guard bytes around stay.
TEST(Tea, ThreadedDecipherGivesTheSingleThreadedBytes) {
  struct Case {
    std::vector<std::size_t> ranges;
    unsigned threads;
    std::size_t chunk;
  };
  const std::size_t big = (std::size_t{1} << 20) + 5;  // 1 MiB and a short block
  const Case cases[] = {
      {{8}, 4, 8},
      {{13}, 4, 8},
      {{5}, 3, 8},
      {{8 * 7 + 3}, 3, 12},  // chunks rounded up to whole blocks
      {{1000}, 7, 24},
      {{big}, 2, 0},
      {{big}, 3, 40001},
      {{big}, 16, 0},
      {{13, 8, 0, 5, 1021, 64}, 4, 16},
      {{big, 7, big - 5}, 5, 0},
  };
  for (const Case& c : cases) {
    std::size_t total = 0;
    for (std::size_t n : c.ranges) total += n + 4;
    const auto plain = counting(total, 11);
    auto threaded = plain, single = plain;
    std::vector<std::span<std::uint8_t>> spans;
    std::size_t at = 0;
    for (std::size_t n : c.ranges) {
      spans.emplace_back(threaded.data() + at, n);
      ZEF_Cipher_teaDecipherWith(ZEF_TeaKernel::generic, single.data() + at, n);
      at += n + 4;  // four untouched bytes after each range
    }
    ZEF_Cipher_teaDecipherRanges(spans, c.threads, c.chunk);
    EXPECT_TRUE(threaded == single)
        << "threads " << c.threads << " chunk " << c.chunk << " first range " << c.ranges[0];
  }
  // The plain call shares a large buffer out by itself.
  auto whole = counting(big, 1), one = whole;
  ZEF_Cipher_teaDecipher(whole);
  ZEF_Cipher_teaDecipherWith(ZEF_TeaKernel::generic, one.data(), one.size());
  EXPECT_TRUE(whole == one);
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
