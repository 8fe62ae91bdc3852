#include "machine/device_records.h"

#include <gtest/gtest.h>

#include <numeric>

#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

ZEF_DeviceInfo sampleInfo() {
  ZEF_DeviceInfo info;
  for (std::size_t i = 0; i < info.bytes.size(); ++i)
    info.bytes[i] = static_cast<std::uint8_t>(i * 7);
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, 0x37315152);  // "RQ17"
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  return info;
}

ZEF_ApnRecord sampleApn() {
  ZEF_ApnRecord apn;
  for (std::size_t i = 0; i < apn.bytes.size(); ++i)
    apn.bytes[i] = static_cast<std::uint8_t>(i + 3);
  zef::bytes::setLe32(apn.bytes, ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  return apn;
}

ZEF_MainTail sampleTail() {
  ZEF_MainTail tail;
  std::iota(tail.begin(), tail.end(), std::uint8_t{1});
  return tail;
}

TEST(MainSector, BuildThenParseGivesTheRecordsBack) {
  const ZEF_DeviceInfo info = sampleInfo();
  const ZEF_ApnRecord apn = sampleApn();
  const auto sector = ZEF_MainSector_build(info, &apn, sampleTail());

  EXPECT_EQ(zef::bytes::le32(sector, 0), ZEF_Mem_byteSum(info.bytes));
  EXPECT_EQ(zef::bytes::le32(sector, 256), ZEF_Mem_byteSum(apn.bytes));
  for (std::size_t at : {235u, 255u, 478u, 511u, 1024u, 4095u}) EXPECT_EQ(sector[at], 0xFF) << at;

  const ZEF_MainSectorContent content = ZEF_MainSector_parse(sector);
  ASSERT_TRUE(content.info.has_value());
  EXPECT_EQ(*content.info, info);
  EXPECT_EQ(content.info->modelText(), "RQ17");
  ASSERT_TRUE(content.apn.has_value());
  EXPECT_EQ(*content.apn, apn);
  EXPECT_EQ(content.tail, sampleTail());
}

TEST(MainSector, ApnRecordWithoutMarkerIsNotWritten) {
  ZEF_ApnRecord apn = sampleApn();
  zef::bytes::setLe32(apn.bytes, ZEF_ApnRecord::kMarkerAt, 0);
  const auto sector = ZEF_MainSector_build(sampleInfo(), &apn, sampleTail());
  for (std::size_t at = 256; at < 478; ++at) ASSERT_EQ(sector[at], 0xFF) << at;
  EXPECT_FALSE(ZEF_MainSector_parse(sector).apn.has_value());
  const auto none = ZEF_MainSector_build(sampleInfo(), nullptr, sampleTail());
  EXPECT_EQ(none, sector);
}

TEST(MainSector, WrongInformationSumGivesNoInformationEvenWithTheMarker) {
  auto sector = ZEF_MainSector_build(sampleInfo(), nullptr, sampleTail());
  sector[0] ^= 1;
  const ZEF_MainSectorContent content = ZEF_MainSector_parse(sector);
  EXPECT_FALSE(content.info.has_value());
  // The tail is still what the device held.
  EXPECT_EQ(content.tail, sampleTail());
}

TEST(MainSector, MissingMarkerOrShortInputGivesNothing) {
  ZEF_DeviceInfo info = sampleInfo();
  info.setWord(ZEF_DeviceInfo::kMarkerAt, 0x12345679);
  const auto sector = ZEF_MainSector_build(info, nullptr, sampleTail());
  EXPECT_FALSE(ZEF_MainSector_parse(sector).info.has_value());

  const auto good = ZEF_MainSector_build(sampleInfo(), nullptr, sampleTail());
  EXPECT_FALSE(ZEF_MainSector_parse(std::span(good).first(234)).info.has_value());
  EXPECT_TRUE(ZEF_MainSector_parse(std::span(good).first(235)).info.has_value());
}

// A block whose first `ones` data bytes are 1 and the rest 0, with the
// checksum and markers placed as each case says.
struct SettingsCase {
  const char* name;
  std::size_t ones;
  std::uint32_t checksum;
  std::vector<std::size_t> markers;
  int version;
};

class SettingsVersion : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsVersion, IsTheFirstWhoseChecksumAndMarkerFit) {
  const SettingsCase& c = GetParam();
  ZEF_SettingsBlock block;
  std::fill_n(block.bytes.begin() + 4, c.ones, std::uint8_t{1});
  for (std::size_t at : c.markers) zef::bytes::setLe32(block.bytes, at, kZEF_RecordMarker);
  zef::bytes::setLe32(block.bytes, 0, c.checksum);
  EXPECT_EQ(ZEF_SettingsBlock_version(block), c.version);
}

// What a marker adds to a sum in place of four bytes of 1.
constexpr std::uint32_t kMarker = 0x78 + 0x56 + 0x34 + 0x12 - 4;

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsVersion,
    testing::Values(
        // Version 5 sums data bytes 0..110; its marker (block offset 111) lies inside.
        SettingsCase{"v5", 252, 111 + kMarker, {111}, 5},
        // The 111-byte sum fits but the marker is missing: not 5, and nothing else fits.
        SettingsCase{"v5NoMarker", 252, 111, {}, -1},
        SettingsCase{"v4", 252, 64 + kMarker, {64}, 4}, SettingsCase{"v4NoMarker", 252, 64, {}, -1},
        SettingsCase{"v3", 252, 170 + kMarker, {170}, 3}, SettingsCase{"v2", 252, 72, {}, 2},
        SettingsCase{"v1", 252, 24, {}, 1},
        // Only 24 data bytes set: the sums of 5, 4, 3 and 2 all equal 24. Without
        // the markers 5, 4 and 3 do not count, so it is version 2.
        SettingsCase{"v5SumWithoutMarkerIsV2", 24, 24, {}, 2},
        SettingsCase{"none", 252, 0, {}, -1}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(SettingsBlock, SealUsesTheVersionsByteCount) {
  ZEF_SettingsBlock block;
  block.bytes.fill(0xFF);
  ZEF_SettingsBlock_seal(block, -1);  // no version fitted: 24 bytes
  EXPECT_EQ(zef::bytes::le32(block.bytes, 0), 24u * 0xFF);
  ZEF_SettingsBlock_seal(block, 5);
  EXPECT_EQ(zef::bytes::le32(block.bytes, 0), 28305u);  // 111 bytes of 0xFF
  ZEF_SettingsBlock_seal(block, 3);
  EXPECT_EQ(zef::bytes::le32(block.bytes, 0), 170u * 0xFF);
}

TEST(ClientBlock, BlankMeansTheFirstHalfIsAllFF) {
  ZEF_ClientBlock block = ZEF_ClientBlock_blank();
  EXPECT_TRUE(block.isBlank());
  block.bytes[300] = 0;  // the kept half does not count
  EXPECT_TRUE(block.isBlank());
  block.bytes[255] = 0xFE;
  EXPECT_FALSE(block.isBlank());
  // Any byte but 0xFF makes it non-blank, whatever the brand bytes are.
  block = ZEF_ClientBlock_blank();
  block.bytes[100] = 0x20;
  EXPECT_FALSE(block.isBlank());
  EXPECT_EQ(block.brand(), std::string_view("\xFF\xFF\xFF\xFF", 4));
}

}  // namespace
