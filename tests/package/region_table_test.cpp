#include "package/region_table.h"

#include <gtest/gtest.h>

#include <set>

#include "package/program_entry.h"

namespace {

std::string_view bytesOf(std::initializer_list<unsigned char> b) {
  static std::string keep;
  keep.assign(b.begin(), b.end());
  return keep;
}

TEST(RegionTable, NamesAreGbkInTheirSlots) {
  EXPECT_EQ(ZEF_Region_gbkName(0), bytesOf({0xB1, 0xB1, 0xBE, 0xA9}));              // 北京
  EXPECT_EQ(ZEF_Region_gbkName(4), bytesOf({0xBA, 0xDA, 0xC1, 0xFA, 0xBD, 0xAD}));  // 黑龙江
  EXPECT_EQ(ZEF_Region_gbkName(33), bytesOf({0xCC, 0xA8, 0xCD, 0xE5}));             // 台湾
  EXPECT_EQ(ZEF_Region_utf8Name(27), "广东");
  EXPECT_EQ(ZEF_Region_utf8Name(7), "内蒙古");
  std::set<std::string_view> distinct;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    EXPECT_FALSE(ZEF_Region_gbkName(r).empty()) << r;
    EXPECT_EQ(ZEF_Region_gbkName(r).find('?'), std::string_view::npos) << r;
    distinct.insert(ZEF_Region_gbkName(r));
    EXPECT_EQ(ZEF_Region_table()[r].gbkName.back(), 0) << r;
  }
  EXPECT_EQ(distinct.size(), kZEF_RegionCount);
  EXPECT_TRUE(ZEF_Region_gbkName(34).empty());
  EXPECT_TRUE(ZEF_Region_utf8Name(34).empty());
}

TEST(RegionTable, PinyinLabelsAreTheDevicesSpellings) {
  EXPECT_EQ(ZEF_Region_pinyin(0), "beijing");
  EXPECT_EQ(ZEF_Region_pinyin(10), "sanxi");
  EXPECT_EQ(ZEF_Region_pinyin(18), "jiangxu");
  EXPECT_EQ(ZEF_Region_pinyin(4), "heilongjiang");
  EXPECT_EQ(ZEF_Region_pinyin(33), "taiwan");
  EXPECT_TRUE(ZEF_Region_pinyin(40).empty());
}

TEST(RegionTable, StoredNamesMatchZeroPaddedAndIgnoringAsciiCase) {
  std::array<std::uint8_t, 50> name{};
  const std::string_view bj = ZEF_Region_gbkName(0);
  std::copy(bj.begin(), bj.end(), name.begin());
  EXPECT_TRUE(ZEF_Region_nameMatches(name, 0));
  EXPECT_FALSE(ZEF_Region_nameMatches(name, 1));
  EXPECT_FALSE(ZEF_Region_nameMatches(std::span(name).first(3), 0));  // cut short
  name[4] = 'x';  // a longer name is another name
  EXPECT_FALSE(ZEF_Region_nameMatches(name, 0));
  // A GBK trail byte that looks like a letter compares exactly: 上 is C9 CF,
  // 海 is BA A3; flip a byte in the 0x40..0x7E range of another name.
  std::array<std::uint8_t, 50> fake{};
  fake[0] = 0xB1;
  fake[1] = 0xB1 ^ 0x20;
  fake[2] = 0xBE;
  fake[3] = 0xA9;
  EXPECT_FALSE(ZEF_Region_nameMatches(fake, 0));
}

TEST(RegionPreselect, MarksTheProfilesRegionsUnlessTheyDoNotFit) {
  std::array<std::uint32_t, kZEF_RegionCount> sizes{};
  sizes.fill(100);
  EXPECT_EQ(ZEF_Region_preselect(nullptr, sizes, 1000), (std::array<std::int32_t, 34>{}));

  ProgramEntry all;  // every byte non-zero: no preselection
  EXPECT_EQ(ZEF_Region_preselect(&all, sizes, 100000), (std::array<std::int32_t, 34>{}));

  ProgramEntry some;
  std::fill_n(some.bytes.begin() + ProgramEntry::kRegionPreselectAt, 34, std::uint8_t{0});
  some.bytes[ProgramEntry::kRegionPreselectAt + 0] = 1;
  some.bytes[ProgramEntry::kRegionPreselectAt + 27] = 0x80;
  std::array<std::int32_t, kZEF_RegionCount> expected{};
  expected[0] = expected[27] = 1;
  EXPECT_EQ(ZEF_Region_preselect(&some, sizes, 200), expected);  // exactly the limit
  EXPECT_EQ(ZEF_Region_preselect(&some, sizes, 199), (std::array<std::int32_t, 34>{}));
  // Sizes whose 32-bit sum would wrap below the limit still do not fit.
  sizes[0] = sizes[27] = 0x80000000u;
  EXPECT_EQ(ZEF_Region_preselect(&some, sizes, 1000), (std::array<std::int32_t, 34>{}));
}

}  // namespace
