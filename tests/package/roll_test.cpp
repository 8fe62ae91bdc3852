/*
 * Exercises the rolling XOR that scrambles bytes in place, one 4-byte word at a time. A run takes
 * a state from the begin function of its direction and hands it to each call in stream order,
 * because the state carries the position and key from one call to the next. Fixed output bytes pin
 * the stored format, and round trips tie the two directions together. The other tests cut streams
 * into calls, leave odd tails and interleave two states, using one whole call as the reference.
 */
#include "package/roll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Since 37 is odd, the values run through all 256 bytes before repeating: 11, 48, 85 and so on,
// with byte 256 equal to byte 0 again.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return v;
}

// Works on its own copy from a fresh state in a single call, so the argument stays plain and the
// result serves as the reference for the split runs below.
std::vector<std::uint8_t> scrambled(std::vector<std::uint8_t> v) {
  auto st = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&st, v);
  return v;
}

// The input counts 0 to 255 and starts again, so bytes 256 to 263 are 0 to 7 just like the first
// eight. Their output differs, which shows that the key has moved on by then. A round trip alone
// would not notice a change made to both directions.
TEST(Roll, ScrambleVector) {
  std::vector<std::uint8_t> data(264);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  const auto out = scrambled(data);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 8),
            (std::vector<std::uint8_t>{0x3C, 0x4E, 0x95, 0x1E, 0x38, 0x4A, 0x95, 0x1E}));
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 256, out.end()),
            (std::vector<std::uint8_t>{0x80, 0xDE, 0x9D, 0xBD, 0x84, 0xDA, 0x9D, 0xBD}));
}

TEST(Roll, LeftoverBytesAreUntouched) {
  const auto plain = pattern(6);
  auto out = scrambled(plain);
  EXPECT_NE(std::vector<std::uint8_t>(out.begin(), out.begin() + 4),
            std::vector<std::uint8_t>(plain.begin(), plain.begin() + 4));
  EXPECT_EQ(out[4], plain[4]);
  EXPECT_EQ(out[5], plain[5]);
  // Three bytes hold no whole word, so nothing changes at all.
  auto three = pattern(3);
  EXPECT_EQ(scrambled(three), three);
}

// The lengths cover empty input, a single word, both sides of 256 and several blocks with a part
// block after them: 1036 is 4 * 256 + 12.
TEST(Roll, DescrambleUndoesScrambleAcrossBlocks) {
  for (std::size_t len : {0u, 4u, 252u, 256u, 260u, 1036u, 4096u}) {
    const auto plain = pattern(len);
    auto data = scrambled(plain);
    auto st = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&st, data);
    EXPECT_EQ(data, plain) << len;
  }
}

TEST(Roll, DescrambledCopyLeavesTheScrambledBytes) {
  const auto plain = pattern(1030);  // a tail of 2 bytes past the last word
  const auto data = scrambled(plain);
  const std::optional<std::vector<std::uint8_t>> copy = ZEF_Roll_descrambledCopy(data);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, plain);
  EXPECT_EQ(data, scrambled(plain));
}

// One stream cut into calls of any word-multiple length gives what one call gives.
TEST(Roll, StateCarriesAcrossCallsBothWays) {
  // 1500 bytes are 375 words. Steps of 260 straddle each 256-byte mark and end with a short call
  // of 200, so the state must follow the stream's position and not the call's.
  const auto plain = pattern(1500);
  const auto whole = scrambled(plain);
  for (std::size_t step : {4u, 12u, 256u, 260u, 1000u}) {
    auto data = plain;
    auto st = ZEF_Roll_beginScramble();
    for (std::size_t at = 0; at < data.size(); at += step)
      ZEF_Roll_scramble(&st, data.data() + at, std::min(step, data.size() - at));
    EXPECT_EQ(data, whole) << step;

    auto back = ZEF_Roll_beginDescramble();
    for (std::size_t at = 0; at < data.size(); at += step)
      ZEF_Roll_descramble(&back, data.data() + at, std::min(step, data.size() - at));
    EXPECT_EQ(data, plain) << step;
  }
}

// A call whose length is not a multiple of 4 leaves its last bytes alone;
// the next call goes on with the stream from its own first word.
TEST(Roll, UnevenCallLeavesTailAndStreamContinues) {
  // Of the 6 bytes only the first 4 enter the stream, so the two calls must match one run over 4 +
  // 8 = 12 bytes, with the second buffer starting at offset 4.
  auto first = pattern(6);
  auto second = pattern(8);
  auto st = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&st, first);
  ZEF_Roll_scramble(&st, second);

  std::vector<std::uint8_t> joined = pattern(6);
  joined.resize(4);
  const auto p2 = pattern(8);
  joined.insert(joined.end(), p2.begin(), p2.end());
  const auto expect = scrambled(joined);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 4, expect.begin()));
  EXPECT_EQ(first[4], pattern(6)[4]);
  EXPECT_EQ(first[5], pattern(6)[5]);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), expect.begin() + 4));
}

TEST(Roll, StatesAreIndependent) {
  const auto a = pattern(700), b = pattern(900);
  auto x = a, y = b;
  // The calls alternate between two streams of different length. Any state shared behind the
  // functions would mix them, and neither would match its single-call reference.
  auto sx = ZEF_Roll_beginScramble(), sy = ZEF_Roll_beginScramble();
  for (std::size_t at = 0; at < 700; at += 100) {
    ZEF_Roll_scramble(&sx, x.data() + at, 100);
    ZEF_Roll_scramble(&sy, y.data() + at, 100);
  }
  ZEF_Roll_scramble(&sy, y.data() + 700, 200);
  EXPECT_EQ(x, scrambled(a));
  EXPECT_EQ(y, scrambled(b));
  ZEF_Roll_scramble(nullptr, x);  // no crash, no change
  EXPECT_EQ(x, scrambled(a));
}

}  // namespace
