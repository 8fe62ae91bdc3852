#include <gtest/gtest.h>

#include <vector>

#include "machine/disk/disk_layout.h"
#include "machine/layout_fixture.h"
#include "zef_common/bytes.h"

namespace {

using namespace layouttest;

TEST(DiskLayout, RelayoutPlacesTheRegionsInOrder) {
  ZEF_UpdatePlan plan;
  give(plan.voice, 5000);
  give(plan.radarMute, 100);
  give(plan.gps, 9000);
  Info info = deviceWithCapacity(0x1000000, 2);
  info.setWord(Info::kWord171At, 5);
  info.setWord(Info::kWord175At, 6);
  ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, true, 0, 0), 0);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 0x9B000u);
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

TEST(DiskLayout, HugeSizesFromAProfileDoNotWrapIntoAFit) {
  expectHugeTrackDoesNotFit(
      [](Info& info, ZEF_UpdatePlan& plan, std::uint32_t track) {
        return ZEF_MachineDisk_layout(info, plan, true, 0, track);
      },
      2);
}

}  // namespace
