/*
 * Checks how voice data is chosen and cut down, from single ids up to a whole package check. The
 * lowest tests ask whether a profile entry's bitmaps keep an id; the next ones run a bank through
 * the filter and parse the result to compare it with the input. The upper tests build a package
 * with a profile and sections, load it, run the check with a plan and look at what ended up in the
 * plan's voice. There the size of the data shows which source was taken, and the ids left in the
 * bank show whether the bitmaps were applied.
 */
#include "package/voice_select.h"

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "zef_common/fake_clock.h"

namespace {

using namespace check_test;

// Zeroes the entry from the first filter bitmap to its end, so each id that has a bit is dropped.
// The loop is needed because a plain `Entry{}` keeps ids: the clock test below gets both of its
// items back with one.
Entry keepNothing() {
  Entry e;
  for (std::size_t at = Entry::kTypeFilterAt; at < Entry::kSize; ++at) e.bytes[at] = 0;
  return e;
}

TEST(VoiceKeepItem, IdsOutsideTheMappedRangesAreAlwaysKept) {
  const Entry e = keepNothing();
  // With the bitmaps at zero, a 1 can only mean that the id has no bit at all. Many of these sit
  // right at a range's edge: 128 follows 1..127, 799 and 1000 enclose 800..999, and 20080 follows
  // 20000..20079.
  for (std::uint32_t id :
       {0u, 128u, 500u, 799u, 1000u, 9999u, 20080u, 25000u, 30800u, 50800u, 65535u}) {
    EXPECT_EQ(ZEF_Voice_keepItem(id, e), 1) << id;
  }
}

TEST(VoiceKeepItem, EachRangeReadsItsBitmap) {
  struct Case {
    std::uint32_t id;
    std::size_t byte;
    int bit;
  };
  // Outside the ten thousands the position is the id less the start of its range, with byte =
  // position / 8 and bit = position % 8. Id 999 gives 199, so byte 24 and bit 7. The lowest range
  // counts from 0, not 1, which puts id 1 at bit 1. Id 10105 goes through the group formula
  // instead: 5 + 8 * 1 = 13, so byte 1 and bit 5.
  for (const Case& c :
       {Case{1, 255, 1}, Case{127, 255 + 15, 7}, Case{800, 531, 0}, Case{999, 531 + 24, 7},
        Case{10105, 271 + 1, 5},                        // g = 13
        Case{10000, 271, 0}, Case{14907, 271 + 49, 7},  // g = 7 + 392
        Case{20000, 321, 0}, Case{20079, 321 + 9, 7}, Case{30000, 331, 0}, Case{30799, 331 + 99, 7},
        Case{40013, 431 + 1, 5}, Case{50000, 656, 0}, Case{50799, 656 + 99, 7}}) {
    Entry e = keepNothing();
    EXPECT_EQ(ZEF_Voice_keepItem(c.id, e), 0) << c.id;
    // Only the id's own bit is set in the whole entry, so a lookup in a wrong byte or at a wrong
    // bit would still read 0.
    e.bytes[c.byte] = static_cast<std::uint8_t>(1 << c.bit);
    EXPECT_EQ(ZEF_Voice_keepItem(c.id, e), 1) << c.id;
    // Now the other seven bits of the byte are set and the id's own is clear. This catches a
    // lookup that tests the byte as a whole or takes a neighbouring bit.
    e.bytes[c.byte] = static_cast<std::uint8_t>(~(1 << c.bit));
    EXPECT_EQ(ZEF_Voice_keepItem(c.id, e), 0) << c.id;
  }
}

// The bitmap runs from byte 271 up to 321, which is 50 bytes or 400 bits, so groups 0..399 have a
// bit and higher ones do not. An id without a bit is kept, even though the bitmap is all zero
// here.
TEST(VoiceKeepItem, GroupsFrom400OfTheTenThousandsAreKept) {
  const Entry e = keepNothing();
  // g = (x - 10000) mod 100 + 8 * ((x - 10000) / 100)
  EXPECT_EQ(ZEF_Voice_keepItem(15000, e), 1);  // g = 400
  // A higher id does not mean a higher group: 14999 lies beyond the bitmap with 491, while 14907
  // just below it still lands on the last bit. Cutting off by id instead of by group would get one
  // of the two wrong.
  EXPECT_EQ(ZEF_Voice_keepItem(14999, e), 1);  // g = 99 + 392
  EXPECT_EQ(ZEF_Voice_keepItem(14950, e), 1);  // g = 50 + 392
  EXPECT_EQ(ZEF_Voice_keepItem(14907, e), 0);  // g = 399
  // The top of the range gives 99 + 8 * 99 = 891, which must not be read as a bit position in the
  // bytes that follow the bitmap.
  EXPECT_EQ(ZEF_Voice_keepItem(19999, e), 1);
}

TEST(VoiceBankFilter, DropsExcludedItemsAndLaysOutTheDirectoryAnew) {
  Entry e = keepNothing();
  // Bit 2 of the first byte stands for id 2, so 1 and 3 in the same byte are dropped. Id 600 has
  // no bitmap and survives without any bit being set.
  e.bytes[Entry::kTypeFilterAt] = 0x04;        // id 2
  e.bytes[Entry::kVoiceFilter20000At] = 0x01;  // id 20000
  const Bytes bank = voiceBank({1, 2, 3, 20000, 20001, 600}, 1234);
  auto out = ZEF_VoiceBank_filter(bank, e);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(bankIds(*out), (std::vector<std::uint16_t>{2, 20000, 600}));
  VoiceBank in, filtered;
  ASSERT_TRUE(ZEF_VoiceBank_parse(bank, &in));
  ASSERT_TRUE(ZEF_VoiceBank_parse(*out, &filtered));
  EXPECT_EQ(filtered.stamp, 1234u);
  EXPECT_EQ(filtered.formatCode, in.formatCode);
  EXPECT_EQ(filtered.word, in.word);
  // Positions shift as items are dropped: id 2 moves from index 1 to 0, and id 600 from index 5 to
  // 2. Comparing the data shows that each id kept its own bytes.
  EXPECT_EQ(filtered.items[0].data, in.items[1].data);
  EXPECT_EQ(filtered.items[2].data, in.items[5].data);
  // Data right after the directory, items back to back.
  EXPECT_EQ(zef::bytes::le32(*out, 16 + 6), 16u + 3 * 10);
  // Three entries put the first data at 16 + 30 = 46, where six would have needed 76. The total
  // size shows that the dropped items leave neither directory entries nor data behind.
  EXPECT_EQ(out->size(),
            16u + 30 + in.items[1].data.size() + in.items[3].data.size() + in.items[5].data.size());
}

TEST(VoiceBankFilter, StampZeroBecomesTheCurrentTime) {
  auto out = ZEF_VoiceBank_filter(voiceBank({1}, 0), Entry{});
  ASSERT_TRUE(out.has_value());
  // Without a clock passed in the exact time is unknown, so only a lower bound is checked, a
  // moment in November 2023. The machine running the test must have its clock set later than that.
  EXPECT_GT(zef::bytes::le32(*out, 0), 1700000000u);
}

// The clock's local time fills only a zero stamp, and only the stamp: the
// other header words and the items come through as they were.
TEST(VoiceBankFilter, TheClockStampsOnlyABankWithoutAStamp) {
  ZEF_FakeClock clock(5000);
  clock.setLocalSeconds(1623715200);  // 2021-06-15 00:00:00
  // The clock counts in milliseconds and the odd 500 are cut off, so the stamp expected below is
  // 1623715202 and not one more.
  clock.advance(2500);                // two whole seconds later
  // Stamp 1 is the smallest that counts as present; it must not be taken for a missing one.
  for (const std::uint32_t stamp : {0u, 1u, 1234u}) {
    const Bytes bank = voiceBank({1, 20000}, stamp);
    auto out = ZEF_VoiceBank_filter(bank, Entry{}, clock);
    ASSERT_TRUE(out.has_value()) << stamp;
    VoiceBank in, filtered;
    ASSERT_TRUE(ZEF_VoiceBank_parse(bank, &in));
    ASSERT_TRUE(ZEF_VoiceBank_parse(*out, &filtered));
    EXPECT_EQ(filtered.stamp, stamp == 0 ? 1623715202u : stamp) << stamp;
    EXPECT_EQ(filtered.formatCode, in.formatCode);
    EXPECT_EQ(filtered.word, in.word);
    // Has to stop the test on a wrong count, because the next line indexes the second item.
    ASSERT_EQ(filtered.items.size(), 2u);
    EXPECT_EQ(filtered.items[1].data, in.items[1].data);
  }
}

TEST(VoiceBankFilter, RejectsWhatIsNotABank) {
  const Bytes bank = voiceBank({1, 2});
  EXPECT_FALSE(ZEF_VoiceBank_filter({}, Entry{}).has_value());
  // One byte short of the 16-byte header.
  EXPECT_FALSE(ZEF_VoiceBank_filter(std::span(bank).first(15), Entry{}).has_value());
  Bytes bigCount = bank;
  // A million entries of 10 bytes would need a directory of 10,000,000 bytes, so the count has to
  // be checked against the bank's size before any entry is read.
  zef::bytes::setLe32(bigCount, 12, 1000000);
  EXPECT_FALSE(ZEF_VoiceBank_filter(bigCount, Entry{}).has_value());
  Bytes outside = bank;
  zef::bytes::setLe32(outside, 16 + 6,
                      static_cast<std::uint32_t>(bank.size()));  // offset at the end
  EXPECT_FALSE(ZEF_VoiceBank_filter(outside, Entry{}).has_value());
  // Items that each cover the whole bank: together far more than it holds.
  Bytes overlapping(16 + 10 * 100, 0);
  // The bank is 1016 bytes long and the offsets stay 0, so each entry by itself fits exactly.
  // Together the hundred entries claim 101,600 bytes, which only a check on the sum can notice.
  zef::bytes::setLe32(overlapping, 12, 100);
  for (std::size_t i = 0; i < 100; ++i) {
    zef::bytes::setLe16(overlapping, 16 + 10 * i, 1);
    zef::bytes::setLe32(overlapping, 16 + 10 * i + 2,
                        static_cast<std::uint32_t>(overlapping.size()));
  }
  EXPECT_FALSE(ZEF_VoiceBank_filter(overlapping, Entry{}).has_value());
}

// Voice selection through the whole check, one case per branch.
struct VoiceCase {
  // Becomes the test's name suffix, so it must be unique in the table and made of letters and
  // digits only.
  const char* name;
  // The rows below fill these by position, so their order must not change. They are the profile's
  // words that steer the choice.
  std::uint32_t voiceBank, voiceC, soundKind3, altVoice;
  std::string soundName;
  std::vector<Section> sections;  // which voice sections the package has
  // Zero stands for a check that finds no voice and returns 2.
  std::size_t expectSize;         // the chosen data's size identifies it
  bool rebuilt;
};

class VoiceSelection : public testing::TestWithParam<VoiceCase> {};

// Each voice section a size of its own, from its locator position.
std::size_t filledSize(Section s) { return 1000 + static_cast<std::size_t>(ZEF_Section_number(s)); }

// Turns one row into a package and a plan, runs the check and compares the result code, the size
// of the chosen voice and whether it was rebuilt. Sizes identify a source only as long as no two
// candidates in a row have the same one.
TEST_P(VoiceSelection, PicksTheRightSource) {
  const VoiceCase& c = GetParam();
  PackageSpec recipe;
  ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
  setWord(e, Entry::kVoiceBankAt, c.voiceBank);
  setWord(e, Entry::kVoiceCAt, c.voiceC);
  setWord(e, Entry::kSoundKind3At, c.soundKind3);
  setWord(e, Entry::kAltVoiceAt, c.altVoice);
  recipe.section(Section::boot, filler(16, 1));
  for (Section s : c.sections) {
    if (s == Section::soundList) {
      // The banks hold one to five items, so each sound has a size of its own. Kind 1 appears
      // twice and the kinds 0, 2 and 3 once each, which lets the rows tell a lookup by name from
      // one by kind.
      recipe.section(Section::soundList,
                     soundSection({sound("Alpha", 1, voiceBank({1}, 5)),
                                   sound("Beta", 1, voiceBank({1, 2}, 5)),
                                   sound("Gamma", 0, voiceBank({1, 2, 3}, 5)),
                                   sound("Delta", 2, voiceBank({1, 2, 3, 4}, 5)),
                                   sound("Eps", 3, voiceBank({1, 2, 3, 4, 5}, 5))}));
    } else {
      recipe.section(s, filler(filledSize(s), static_cast<std::uint8_t>(ZEF_Section_number(s))));
    }
  }
  PackagePtr package = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  plan.writeGps = false;
  plan.soundName = c.soundName;
  const int result = ZEF_Package_check(device("RQ20", ZEF_Platform::hidUpper), &plan, package.get(),
                                       {}, ZEF_Platform::hidUpper, 0);
  EXPECT_EQ(result, c.expectSize == 0 ? 2 : 0);
  EXPECT_EQ(plan.voice.size(), c.expectSize);
  EXPECT_EQ(plan.voice.rebuilt(), c.rebuilt);
}

// Sizes of the sound items' banks: 16 + n * 10 + the items' data.
std::size_t bankSize(std::initializer_list<std::uint16_t> ids) { return voiceBank(ids, 5).size(); }

// The rows show the precedence. A set voiceBank word wins over voiceC, and with neither set the
// plain voice is used; altVoice picks the alternative section, or kind 0 when it comes to sounds.
// A sound name goes before the bank section: "bETA" finds Beta, while "Zeta" fails because kind 1
// has two sounds, and the bank section does not step in. Under voiceBank and plain voice a missing
// section falls back to the sound list, but under voiceC it does not.
INSTANTIATE_TEST_SUITE_P(
    Branches, VoiceSelection,
    testing::Values(
        VoiceCase{"namedSoundIgnoringCase",
                  1,
                  0,
                  0,
                  0,
                  "bETA",
                  {Section::soundList, Section::voiceBank},
                  bankSize({1, 2}),
                  false},
        VoiceCase{"namedSoundAlternativeKind0",
                  1,
                  0,
                  0,
                  1,
                  "zzz",
                  {Section::soundList},
                  bankSize({1, 2, 3}),
                  false},
        VoiceCase{"namedSoundKind3",
                  1,
                  0,
                  1,
                  0,
                  "nomatch",
                  {Section::soundList},
                  bankSize({1, 2, 3, 4, 5}),
                  false},
        VoiceCase{"nameMatchesNothing",
                  1,
                  0,
                  0,
                  0,
                  "Zeta",
                  {Section::soundList, Section::voiceBank},
                  0,
                  false},
        VoiceCase{"soundKind3",
                  1,
                  0,
                  1,
                  0,
                  "",
                  {Section::soundList, Section::voiceBank},
                  bankSize({1, 2, 3, 4, 5}),
                  false},
        VoiceCase{"voiceBank",
                  1,
                  1,
                  0,
                  0,
                  "",
                  {Section::soundList, Section::voiceBank, Section::voiceC},
                  filledSize(Section::voiceBank),
                  false},
        VoiceCase{"voiceBankAlt",
                  1,
                  0,
                  0,
                  1,
                  "",
                  {Section::voiceBank, Section::voiceBankAlt},
                  filledSize(Section::voiceBankAlt),
                  false},
        // No bank: the first sound of kind 1 (there are two, no name).
        VoiceCase{"voiceBankFallsBackToSounds",
                  1,
                  0,
                  0,
                  0,
                  "",
                  {Section::soundList},
                  bankSize({1}),
                  false},
        VoiceCase{"voiceC",
                  0,
                  1,
                  0,
                  0,
                  "",
                  {Section::voiceC, Section::voice},
                  filledSize(Section::voiceC),
                  false},
        VoiceCase{"voiceCAlt",
                  0,
                  1,
                  0,
                  1,
                  "",
                  {Section::voiceCAlt, Section::voiceC},
                  filledSize(Section::voiceCAlt),
                  false},
        VoiceCase{"voiceCMissing", 0, 1, 0, 0, "", {Section::voice, Section::soundList}, 0, false},
        VoiceCase{"plainVoice",
                  0,
                  0,
                  0,
                  0,
                  "",
                  {Section::voice, Section::voiceAlt},
                  filledSize(Section::voice),
                  false},
        VoiceCase{"plainVoiceAlt",
                  0,
                  0,
                  0,
                  1,
                  "",
                  {Section::voice, Section::voiceAlt},
                  filledSize(Section::voiceAlt),
                  false},
        VoiceCase{"plainVoiceFallsBackToKind2",
                  0,
                  0,
                  0,
                  0,
                  "",
                  {Section::soundList},
                  bankSize({1, 2, 3, 4}),
                  false},
        VoiceCase{"plainVoiceAltFallsBackToKind0",
                  0,
                  0,
                  0,
                  1,
                  "",
                  {Section::soundList},
                  bankSize({1, 2, 3}),
                  false}),
    [](const testing::TestParamInfo<VoiceCase>& info) { return info.param.name; });

TEST(VoiceSelection, SoundItemsAreFilteredWhenTheProfileExcludesIds) {
  PackageSpec recipe;
  ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
  // Writes one byte with bit 0 clear and the other seven set, so 30000 goes and its neighbour
  // 30001 stays.
  fillField(e, Entry::kVoiceFilter30000At, 1, 0xFE);  // id 30000 excluded
  recipe.section(Section::boot, filler(16, 1));
  recipe.section(Section::soundList,
                 soundSection({sound("Only", 1, voiceBank({30000, 30001}, 5))}));
  PackagePtr package = recipe.load();
  ZEF_UpdatePlan plan = fullPlan();
  plan.writeGps = false;
  ASSERT_EQ(ZEF_Package_check(device("RQ20", ZEF_Platform::hidUpper), &plan, package.get(), {},
                              ZEF_Platform::hidUpper, 0),
            0);
  // Dropping an id means the voice can no longer be the sound's bank as stored in the package, so
  // the plan reports a rebuilt one.
  EXPECT_TRUE(plan.voice.rebuilt());
  EXPECT_FALSE(plan.voice.scrambled());
  EXPECT_EQ(bankIds(plan.voice.bytes()), (std::vector<std::uint16_t>{30001}));
  // The bank has to be read before this call, as releasing the plan empties its voice.
  ZEF_UpdatePlan_release(&plan);
  EXPECT_TRUE(plan.voice.empty());
}

// A profile that excludes one id through any one of its bitmaps gets the bank
// filtered, from the voice bank section and from a sound item alike; the
// bitmaps at 531 (ids 800..999) and 656 (50000..50799) once went unseen, so
// such a profile got the bank whole.
TEST(VoiceSelection, AnyBitmapThatExcludesAnIdFiltersTheBank) {
  struct Case {
    std::size_t at;
    std::uint16_t excluded;  // the id bit 0 of the byte at `at` stands for
  };
  // The first case uses the second byte of its bitmap, whose bit 0 is id 8, since bit 0 of the
  // first byte would be id 0, which is kept whatever the bitmap says.
  for (const Case& c :
       {Case{Entry::kTypeFilterAt + 1, 8}, Case{Entry::kVoiceFilter10000At, 10000},
        Case{Entry::kVoiceFilter20000At, 20000}, Case{Entry::kVoiceFilter30000At, 30000},
        Case{Entry::kVoiceFilter40000At, 40000}, Case{Entry::kVoiceFilter800At, 800},
        Case{Entry::kVoiceFilter50000At, 50000}}) {
    // Id 5 sits in the first byte of the lowest bitmap, which no case changes, so it is the one
    // item left each time.
    const std::vector<std::uint16_t> ids = {c.excluded, 5};
    for (bool fromSoundList : {false, true}) {
      SCOPED_TRACE(testing::Message() << "filter at " << c.at << (fromSoundList ? ", sound" : ""));
      PackageSpec recipe;
      ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
      fillField(e, c.at, 1, 0xFE);
      recipe.section(Section::boot, filler(16, 1));
      if (fromSoundList) {
        recipe.section(Section::soundList, soundSection({sound("Only", 1, voiceBank(ids, 5))}));
      } else {
        recipe.section(Section::voiceBank, voiceBank(ids, 5));
      }
      PackagePtr package = recipe.load();
      ZEF_UpdatePlan plan = fullPlan();
      plan.writeGps = false;
      ASSERT_EQ(ZEF_Package_check(device("RQ20", ZEF_Platform::hidUpper), &plan, package.get(), {},
                                  ZEF_Platform::hidUpper, 0),
                0);
      EXPECT_TRUE(plan.voice.rebuilt());
      EXPECT_EQ(bankIds(plan.voice.bytes()), (std::vector<std::uint16_t>{5}));
      ZEF_UpdatePlan_release(&plan);
    }
  }
}

// Asks for kind 1 by the name of the kind 2 sound. The kind is the firm condition: with a single
// item of that kind the name does not matter, unlike the "Zeta" row above, where two share the
// kind and nothing is found.
TEST(VoiceSelection, FindSoundTakesTheOnlyItemOfAKindWhateverTheName) {
  PackageSpec recipe;
  recipe.section(Section::soundList,
                 soundSection({sound("One", 1, voiceBank({1})), sound("Two", 2, voiceBank({2}))}));
  PackagePtr package = recipe.load();
  const SoundItem* item = ZEF_Voice_findSound(*package, 1, "Two");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->displayNameText(), "One");
  EXPECT_EQ(ZEF_Voice_findSound(*package, 3, ""), nullptr);
}

}  // namespace
