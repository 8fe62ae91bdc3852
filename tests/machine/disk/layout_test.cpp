/*
 * Calls ZEF_MachineDisk_layout with update plans and made-up device information, then checks the
 * places, sizes and stamps it writes back into that information. The layout draws on both inputs,
 * so a test fills the plan and the information before the call. The third argument chooses between
 * placing the regions anew and keeping the reported places; stamps come from the plan's data
 * either way. A result of 0 means the data fits, 1 that it does not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/disk/disk_layout.h"
#include "machine/layout_fixture.h"
#include "package/roll.h"
#include "zef_common/bytes.h"

namespace {

using namespace layouttest;

TEST(DiskLayout, RelayoutPlacesTheRegionsInOrder) {
  ZEF_UpdatePlan plan;
  give(plan.voice, 5000);
  give(plan.radarMute, 100);
  give(plan.gps, 9000);
  Info info = deviceWithCapacity(0x1000000, 2);
  // Both words start non-zero so that the zeros expected at the end show the layout clearing them.
  info.setWord(Info::kWord171At, 5);
  info.setWord(Info::kWord175At, 6);
  ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, true, 0, 0), 0);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 0x9B000u);
  // Sizes round up to whole 4096-byte units: 5000 gives 0x2000, 100 gives 0x1000 and 9000 gives
  // 0x3000. A region starts where the one before it ends, and an empty one gets the next free
  // address without using room.
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0x9B000, 0x2000}));
  EXPECT_EQ(region(info, Info::kDisplayAddrAt), (Region{0x9D000, 0}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{0x9D000, 0}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{0x9D000, 0x1000}));
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x9E000, 0x3000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0xA1000u);
  EXPECT_EQ(info.word(Info::kWord171At), 0u);
  EXPECT_EQ(info.word(Info::kWord175At), 0u);

  ZEF_UpdatePlan small;
  give(small.gps, 9000);
  Info tight = deviceWithCapacity(0x9C000, 2);
  // The base 0x9B000 plus 0x3000 for the gps data ends at 0x9E000, past the capacity of 0x9C000.
  // The plan still learns the needed end and the room left, 0x9C000 - 0x9B000 = 0x1000.
  EXPECT_EQ(ZEF_MachineDisk_layout(tight, small, true, 0, 0), 1);
  EXPECT_EQ(small.neededEnd, 0x9E000u);
  EXPECT_EQ(small.gpsRoom, 0x1000u);
}

TEST(DiskLayout, TakesTheStampsOfTheDataToWrite) {
  ZEF_UpdatePlan plan;
  std::vector<std::uint8_t> voice(16, 0), gps(16, 0), display(8, 0);
  zef::bytes::setLe32(voice, 0, 111);
  zef::bytes::setLe32(gps, 0, 1);  // a version word: the stamp follows
  zef::bytes::setLe32(gps, 4, 222);
  zef::bytes::setLe32(display, 0, 333);
  plan.voice.adopt(voice);
  plan.gps.adopt(gps);
  plan.display.adopt(display);
  Info info = deviceWithCapacity(0x1000000, 2);
  info.setWord(Info::kRadarMuteStampAt, 444);  // no radar mute data: kept
  ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, false, 0, 0), 0);
  EXPECT_EQ(info.word(Info::kVoiceStampAt), 111u);
  EXPECT_EQ(info.word(Info::kGpsStampAt), 222u);
  EXPECT_EQ(info.word(Info::kDisplayStampAt), 333u);
  EXPECT_EQ(info.word(Info::kRadarMuteStampAt), 444u);
}

// Gps data about to be written gives its stamp as the device queries read it.
TEST(DiskLayout, GpsStampFollowsAVersionWordOfOneOrTwo) {
  for (const std::uint32_t first : {1u, 2u, 3u}) {
    ZEF_UpdatePlan plan;
    std::vector<std::uint8_t> gps(16, 0);
    zef::bytes::setLe32(gps, 0, first);
    zef::bytes::setLe32(gps, 4, 222);
    plan.gps.adopt(gps);
    Info info = deviceWithCapacity(0x1000000, 2);
    ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, false, 0, 0), 0);
    EXPECT_EQ(info.word(Info::kGpsStampAt), first == 3 ? 3u : 222u) << first;
  }
}

// Data the package keeps scrambled reaches the device plain: its stamp is
// the plain word, as the device's files give it back afterwards.
TEST(DiskLayout, StampsOfStoredScrambledDataAreThePlainWords) {
  std::vector<std::uint8_t> voice(300, 0x11), radar(300, 0x22), gps(300, 0x33), display(300, 0x44);
  zef::bytes::setLe32(voice, 0, 0x60C8E380);  // 2021-06-15
  zef::bytes::setLe32(radar, 0, 0x60C8E381);
  zef::bytes::setLe32(gps, 0, 2);  // a version word: the stamp follows
  zef::bytes::setLe32(gps, 4, 0x60C8E382);
  zef::bytes::setLe32(display, 0, 0x60C8E383);
  // The bytes come by value, so the plain originals stay for the comparison, and each buffer
  // starts from a fresh state.
  const auto scrambled = [](std::vector<std::uint8_t> bytes) {
    ZEF_RollState state = ZEF_Roll_beginScramble();
    ZEF_Roll_scramble(&state, bytes);
    return bytes;
  };
  const auto sv = scrambled(voice), sr = scrambled(radar), sg = scrambled(gps),
             sd = scrambled(display);
  // If scrambling left the first word alone, the stamps below would match even with a layout that
  // never undid it.
  ASSERT_NE(zef::bytes::le32(sv, 0), zef::bytes::le32(voice, 0));
  ZEF_UpdatePlan plan;
  plan.voice.borrow(sv, true);
  plan.radarMute.borrow(sr, true);
  plan.gps.borrow(sg, true);
  plan.display.borrow(sd, true);
  Info info = deviceWithCapacity(0x1000000, 2);
  ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, true, 0, 0), 0);
  EXPECT_EQ(info.word(Info::kVoiceStampAt), 0x60C8E380u);
  EXPECT_EQ(info.word(Info::kRadarMuteStampAt), 0x60C8E381u);
  EXPECT_EQ(info.word(Info::kGpsStampAt), 0x60C8E382u);
  EXPECT_EQ(info.word(Info::kDisplayStampAt), 0x60C8E383u);
  // Data shorter than a word has no stamp to give.
  ZEF_UpdatePlan tiny;
  const std::vector<std::uint8_t> three = {1, 2, 3};
  tiny.voice.borrow(three, true);
  Info other = deviceWithCapacity(0x1000000, 2);
  ASSERT_EQ(ZEF_MachineDisk_layout(other, tiny, true, 0, 0), 0);
  EXPECT_EQ(other.word(Info::kVoiceStampAt), 0u);
}

TEST(DiskLayout, HugeSizesFromAProfileDoNotWrapIntoAFit) {
  // In 32 bits 0x9B000 + 0xFFFFF000 wraps to 0x9A000, which would look like an end within the
  // capacity; a huge track size must not pass as a fit that way.
  expectHugeTrackDoesNotFit(
      [](Info& info, ZEF_UpdatePlan& plan, std::uint32_t track) {
        return ZEF_MachineDisk_layout(info, plan, true, 0, track);
      },
      2);
}

}  // namespace
