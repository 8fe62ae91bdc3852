#include "dialogs/settings_form.h"
#include "support/band_example.h"

#include <gtest/gtest.h>

#include <set>

#include "zef_common/bytes.h"

namespace {

using Fields = ZEF_SettingsFields;
using Block = std::array<std::uint8_t, 256>;

// Counts in band order (X, Ku, K, Ka, Laser, St, MtrCd, MtrCt, TFS, INS, SNG, LSNG).
Block withCounts(std::initializer_list<int> counts) {
  Block b{};
  std::size_t i = 0;
  for (int c : counts) b[kZEF_Bands[i++].countAt] = static_cast<std::uint8_t>(c);
  return b;
}

void setPair(Block& b, std::size_t entry, std::uint16_t lower, std::uint16_t upper) {
  zef::bytes::storeLe16(b.data() + Fields::kPairsAt + 4 * entry, lower);
  zef::bytes::storeLe16(b.data() + Fields::kPairsAt + 4 * entry + 2, upper);
}

ZEF_SettingsChoice choiceOf(const Block& b) {
  ZEF_SettingsChoice c;
  c.block = b;
  c.version = 5;
  return c;
}

TEST(SettingsBands, TheExampleBandList) {
  Block b{};
  testsupport::putExampleBands(b);
  b[Fields::kBandMaskAt] = 0b101001;  // entries 0, 3 and 5 reported

  const auto boxes = ZEF_SettingsDialog_addBands(b);
  const std::vector<std::string> labels = {"X1 Band10.475~10.575",  "X2 Band10.500~10.550",
                                           "X3 Band10.525~10.600",  "K Band",
                                           "Ka1 Band33.400~36.000", "Ka2 Band34.000~35.000"};
  ASSERT_EQ(boxes.size(), labels.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].label, labels[i]);
    EXPECT_EQ(boxes[i].id, 100 + static_cast<int>(i));
    EXPECT_EQ(boxes[i].entry, static_cast<int>(i));
    EXPECT_EQ(boxes[i].x, 20);
    EXPECT_EQ(boxes[i].y, 15 + 35 * static_cast<int>(i));
    EXPECT_EQ(boxes[i].checked, i == 0 || i == 3 || i == 5) << i;
  }
}

TEST(SettingsBands, LabelsOfSingleAndUnpricedEntries) {
  struct Case {
    std::initializer_list<int> counts;
    std::uint16_t lower;
    const char* first;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 1}, 24050, "Laser Band"},  // one entry: no number, no frequencies
      {{0, 2}, 0, "Ku1 Band"},                 // numbered, lower frequency 0
      {{0, 2}, 1, "Ku1 Band"},                 // or 1: no frequencies
      {{0, 2}, 2, "Ku1 Band0.002~0.001"},      // 2 is a frequency
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 9, "LSNG Band"},
      {{0, 0, 0, 0, 0, 3}, 5800, "St1 Band5.800~0.001"},  // St follows Laser
  };
  for (const Case& c : cases) {
    Block b = withCounts(c.counts);
    setPair(b, 0, c.lower, 1);
    const auto boxes = ZEF_SettingsDialog_addBands(b);
    ASSERT_FALSE(boxes.empty()) << c.first;
    EXPECT_EQ(boxes[0].label, c.first);
  }
  // The band order of the entries: St, MtrCd, MtrCt before TFS.
  Block b = withCounts({0, 0, 0, 0, 0, 0, 0, 1, 1});
  const auto boxes = ZEF_SettingsDialog_addBands(b);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].label, "MtrCt Band");
  EXPECT_EQ(boxes[1].label, "TFS Band");
}

TEST(SettingsBands, PlacesAndTheMaskBitOfEachEntry) {
  Block b = withCounts({2, 3, 4, 5, 1, 0, 0, 0, 2, 2});  // 19 entries
  const auto boxes = ZEF_SettingsDialog_addBands(b);
  ASSERT_EQ(boxes.size(), 19u);
  EXPECT_EQ(boxes[7].x, 210);
  EXPECT_EQ(boxes[7].y, 15);
  EXPECT_EQ(boxes[13].x, 210);
  EXPECT_EQ(boxes[13].y, 15 + 35 * 6);
  // Entries from 14 on get a third column (in the scrolling band area),
  // never another entry's place.
  std::set<std::pair<int, int>> places;
  for (const auto& box : boxes) EXPECT_TRUE(places.insert({box.x, box.y}).second) << box.entry;
  EXPECT_EQ(boxes[14].x, 400);
  EXPECT_EQ(boxes[14].y, 15);
  EXPECT_TRUE(ZEF_SettingsDialog_build(choiceOf(b)).bandsScroll);
  EXPECT_FALSE(ZEF_SettingsDialog_build(choiceOf(withCounts({14}))).bandsScroll);

  // Unticking the third K entry clears exactly bit X + Ku + 2 = 7.
  b.fill(0);
  b = withCounts({2, 3, 4});
  for (std::size_t i = 0; i < 2; ++i) b[Fields::kBandMaskAt + i] = 0xFF;
  ZEF_SettingsChoice choice = choiceOf(b);
  ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
  ASSERT_EQ(form.bands[7].label, "K3 Band");
  form.bands[7].checked = false;
  ASSERT_EQ(ZEF_SettingsDialog_collect(form, choice), 1);
  Block want = b;
  want[Fields::kBandMaskAt] = 0x7F;
  EXPECT_EQ(choice.block, want);
}

TEST(SettingsBands, CountsAreCutToWhatTheBlockHolds) {
  // Negative counts count nothing.
  EXPECT_EQ(ZEF_SettingsDialog_addBands(withCounts({-3, 2})).size(), 2u);
  EXPECT_EQ(ZEF_SettingsDialog_addBands(withCounts({-128})).size(), 0u);
  // 12 x 127 entries would run past the block: the first 35 are shown.
  const auto boxes = ZEF_SettingsDialog_addBands(
      withCounts({127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}));
  ASSERT_EQ(boxes.size(), Fields::kMaxEntries);
  EXPECT_EQ(Fields::kMaxEntries, 35u);
  EXPECT_EQ(boxes.back().label.rfind("X35 Band", 0), 0u) << boxes.back().label;
  // The last pair read is the one that ends at byte 254.
  EXPECT_LE(Fields::kPairsAt + 4 * boxes.size(), 256u);
}

TEST(SettingsZone, ReadFromByte18OrByte93) {
  struct Case {
    std::uint8_t mode, bits, zone93;
    int zone;
    int item;
  };
  const Case cases[] = {
      {0x80, 0x08, 0, 8, 20},      // five bits: 8
      {0x80, 0xF4, 0, -12, 0},     // upper bits ignored; 0b10100 = -12
      {0x80, 0x0B, 0, 11, 23},     // 11, the last item
      {0x80, 0x0C, 0, 12, -1},     // 12: no item
      {0x80, 0x0D, 0, 13, -1},     // 13: no item
      {0x80, 0x10, 0, -16, -1},    // -16: no item
      {0x7F, 0x08, 0xFD, -3, 9},   // bit 7 clear: byte 93, signed
      {0x00, 0x00, 0x0C, 12, -1},  // byte 93 = 12
      {0x00, 0x00, 0x80, -128, -1},
  };
  for (const Case& c : cases) {
    Block b{};
    b[Fields::kZoneModeAt] = c.mode;
    b[Fields::kZoneBitsAt] = c.bits;
    b[Fields::kZoneAt] = c.zone93;
    EXPECT_EQ(ZEF_SettingsDialog_timeZone(b), c.zone) << int(c.bits) << " " << int(c.zone93);
    EXPECT_EQ(ZEF_SettingsDialog_build(choiceOf(b)).zoneItem, c.item);
  }
  EXPECT_EQ(ZEF_SettingsDialog_zoneText(0), "-12");
  EXPECT_EQ(ZEF_SettingsDialog_zoneText(12), "0");
  EXPECT_EQ(ZEF_SettingsDialog_zoneText(23), "11");
}

TEST(SettingsZone, AChosenZoneIsWrittenWhereItIsKept) {
  struct Case {
    std::uint8_t mode;
    int item;
    std::uint8_t bits, zone93;  // expected bytes 18 and 93 after OK
  };
  // Byte 18 starts 0xE0 (upper bits set), byte 93 starts 0x55.
  const Case cases[] = {
      {0x80, 0, 0xF4, 0x55},   // -12 in five bits, upper bits kept
      {0x80, 23, 0xEB, 0x55},  // 11
      {0x80, 12, 0xE0, 0x55},  // 0
      {0x00, 0, 0xE0, 0xF4},   // -12 into byte 93
      {0x00, 16, 0xE0, 0x04},
  };
  for (const Case& c : cases) {
    Block b{};
    b[Fields::kZoneModeAt] = c.mode;
    b[Fields::kZoneBitsAt] = 0xE0;
    b[Fields::kZoneAt] = 0x55;
    ZEF_SettingsChoice choice = choiceOf(b);
    ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
    form.zoneItem = c.item;
    ASSERT_EQ(ZEF_SettingsDialog_collect(form, choice), 1);
    EXPECT_EQ(choice.block[Fields::kZoneBitsAt], c.bits) << c.item;
    EXPECT_EQ(choice.block[Fields::kZoneAt], c.zone93) << c.item;
  }
}

TEST(SettingsCollect, OkWithNothingTouchedGivesBackTheCopiesByteForByte) {
  // Every byte set, a stored zone of 13 that selects no item, the hidden
  // flags (frequency display bit 6, 12-hour bit 5, miles bit 5 of 53) and
  // screen hours in place, a valid APN record with texts.
  for (std::uint8_t mode : {std::uint8_t{0x80}, std::uint8_t{0x00}}) {
    Block b;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    b[Fields::kZoneModeAt] = mode;
    b[Fields::kZoneBitsAt] = 0xAD;  // low bits 13
    b[Fields::kZoneAt] = 13;
    b[Fields::kFlagsAt] = 0x60;
    b[53] = 0x20;
    for (const ZEF_Band& band : kZEF_Bands) b[band.countAt] = 3;
    ZEF_SettingsChoice choice = choiceOf(b);
    choice.modelText = "RQ20";
    for (std::size_t i = 0; i < choice.apn.size(); ++i)
      choice.apn[i] = static_cast<std::uint8_t>(i);
    zef::bytes::storeLe32(choice.apn.data() + 214, 0x12345678);
    const ZEF_SettingsChoice before = choice;

    const ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
    EXPECT_EQ(form.zoneItem, -1);
    EXPECT_EQ(form.bands.size(), 35u);
    ASSERT_EQ(ZEF_SettingsDialog_collect(form, choice), 1);
    EXPECT_EQ(choice.block, before.block);
    EXPECT_EQ(choice.apn, before.apn);
  }
}

TEST(SettingsCollect, OnlyVersion5IsStored) {
  ZEF_SettingsChoice choice = choiceOf(withCounts({2}));
  choice.version = 4;
  const ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
  EXPECT_FALSE(form.version5);
  EXPECT_TRUE(form.bands.empty());
  EXPECT_EQ(form.zoneItem, -1);
  EXPECT_EQ(ZEF_SettingsDialog_collect(form, choice), 0);
}

TEST(SettingsTitle, ModelAndBootNumber) {
  EXPECT_EQ(ZEF_SettingsDialog_title("", 0), u"Setting");
  EXPECT_EQ(ZEF_SettingsDialog_title("RQ20", 0), u"Setting   RQ20");
  EXPECT_EQ(ZEF_SettingsDialog_title("", 7), u"Setting   Boot:7");
  EXPECT_EQ(ZEF_SettingsDialog_title("RQ20", 4660), u"Setting   RQ20   Boot:4660");
}

}  // namespace
