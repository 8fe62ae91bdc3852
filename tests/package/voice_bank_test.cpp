/*
 * Feeds voice banks to the parser, one made by the writer and others built byte by byte, and
 * checks that stored items come back unchanged and that a directory claiming more data than the
 * bank holds is refused.
 */
#include "package/voice_bank.h"

#include <gtest/gtest.h>

#include "zef_common/bytes.h"

namespace {

// A bank of `count` directory entries that all point at the same `size` bytes.
std::vector<std::uint8_t> overlappingBank(std::uint32_t count, std::uint32_t size) {
  // Each entry gets this one offset, so its range ends exactly at the end of the bank and passes a
  // bounds check of its own.
  const std::size_t dataAt = VoiceBank::kDirectoryAt + count * VoiceBank::kDirectoryEntrySize;
  std::vector<std::uint8_t> b(dataAt + size, 0xAB);
  zef::bytes::setLe32(b, VoiceBank::kCountAt, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = VoiceBank::kDirectoryAt + i * VoiceBank::kDirectoryEntrySize;
    zef::bytes::setLe16(b, e + VoiceBank::kEntryIdAt, static_cast<std::uint16_t>(i + 1));
    zef::bytes::setLe32(b, e + VoiceBank::kEntrySizeAt, size);
    zef::bytes::setLe32(b, e + VoiceBank::kEntryOffsetAt, static_cast<std::uint32_t>(dataAt));
  }
  return b;
}

}  // namespace

TEST(VoiceBankParse, RoundTripsWhatTheWriterStores) {
  VoiceBank in;
  in.stamp = 1623715200;
  in.items = {{7, {1, 2, 3}}, {9, {4, 5}}};
  VoiceBank out;
  ASSERT_TRUE(ZEF_VoiceBank_parse(ZEF_VoiceBank_write(in), &out));
  ASSERT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.stamp, in.stamp);
  EXPECT_EQ(out.items[1].id, 9);
  EXPECT_EQ(out.items[1].data, (std::vector<std::uint8_t>{4, 5}));
}

TEST(VoiceBankParse, RefusesItemsThatClaimMoreThanTheBankHolds) {
  VoiceBank out;
  EXPECT_TRUE(ZEF_VoiceBank_parse(overlappingBank(1, 4096), &out));
  // Two thousand entries over the same 4 KiB would copy 8 MiB out of 24 KiB.
  EXPECT_FALSE(ZEF_VoiceBank_parse(overlappingBank(2000, 4096), &out));
  // The same `out` was filled by the accepted parse above, so a refusal must also leave no old
  // items behind.
  EXPECT_TRUE(out.items.empty());
}
