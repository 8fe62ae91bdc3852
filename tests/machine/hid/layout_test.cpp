/*
 * Checks where ZEF_MachineHid_layout puts each flash region of a HID device. Each test fills a
 * plan with data of chosen sizes, sets up the device information, runs the layout and reads the
 * addresses back from that same information. A result of 0 means the plan fits and 1 that it does
 * not; in the second case the plan carries the needed end and the room left for gps. Regions
 * follow one another without gaps, each rounded up to 0x1000 bytes, unless the device's own layout
 * is kept or an erase is planned.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/layout_fixture.h"
#include "machine/hid/hid_layout.h"

namespace {

using namespace layouttest;

// The plan of the worked example: voice 0x2800 bytes, no Tarnlo copy,
// display 0x1001, no radar mute, gps 0x10000.
ZEF_UpdatePlan examplePlan() {
  ZEF_UpdatePlan plan;
  give(plan.voice, 0x2800);
  give(plan.display, 0x1001);
  give(plan.gps, 0x10000);
  return plan;
}

// The area starts at 0x19000 and each region begins where the one before ends: server to 0x1A000,
// voice (0x2800 rounded to 0x3000) to 0x1D000, display (0x1001 rounded to 0x2000) to 0x1F000,
// track to 0x3F000, gps to 0x4F000. An empty region keeps an address but has size 0.
TEST(HidLayout, RelayoutPlacesTheRegionsInOrder) {
  ZEF_UpdatePlan plan = examplePlan();
  Info info = deviceWithCapacity(0x800000, 0);
  // This word and the stamps start out nonzero, so the zeros expected later prove that the layout
  // cleared them.
  info.setWord(Info::kWord107At, 0x1234);
  for (std::size_t at :
       {Info::kDisplayStampAt, Info::kVoiceStampAt, Info::kRadarMuteStampAt, Info::kGpsStampAt}) {
    info.setWord(at, 99);
  }
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 0);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 0x19000u);
  EXPECT_EQ(region(info, Info::kServerAddrAt), (Region{0x19000, 0x1000}));
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0x1A000, 0x3000}));
  EXPECT_EQ(region(info, Info::kTarnloCopyAddrAt), (Region{0x1D000, 0}));
  EXPECT_EQ(region(info, Info::kDisplayAddrAt), (Region{0x1D000, 0x2000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{0x1F000, 0x20000}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{0x3F000, 0}));
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x3F000, 0x10000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0x4F000u);
  EXPECT_EQ(info.word(Info::kWord107At), 0u);
  EXPECT_EQ(info.byte(Info::kHasTarnloCopyAt), 0);
  // The fixed sectors of the lower layout, and the stamps cleared.
  EXPECT_EQ(region(info, Info::kMainSettingsAddrAt), (Region{0x16000, 0x1000}));
  EXPECT_EQ(region(info, Info::kClientIdAddrAt), (Region{0x18000, 0x1000}));
  EXPECT_EQ(region(info, Info::kSettingsBlockAddrAt), (Region{0x11000, 0x1000}));
  EXPECT_EQ(info.word(Info::kGpsStampAt), 0u);
  EXPECT_EQ(info.word(Info::kVoiceStampAt), 0u);
}

TEST(HidLayout, TooSmallADeviceReportsNeededEndAndRoom) {
  ZEF_UpdatePlan plan = examplePlan();
  Info info = deviceWithCapacity(0x40000, 0);
  EXPECT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 1);
  EXPECT_EQ(plan.neededEnd, 0x4F000u);
  // The gps region starts at 0x3F000, so a capacity of 0x40000 leaves 0x1000 bytes for it.
  EXPECT_EQ(plan.gpsRoom, 0x1000u);
  // Exactly at the capacity still fits.
  ZEF_UpdatePlan again = examplePlan();
  Info exact = deviceWithCapacity(0x4F000, 0);
  EXPECT_EQ(ZEF_MachineHid_layout(exact, again, true, 0x1000, 0x20000), 0);
}

TEST(HidLayout, UpperLayoutAndTarnloCopy) {
  ZEF_UpdatePlan plan;
  give(plan.tarnloCopy, 1);
  // Platform 1 moves the start of the area to 0x21000 and the fixed sectors with it. A single byte
  // of Tarnlo copy still takes a whole 0x1000.
  Info info = deviceWithCapacity(0x800000, 1);
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, true, 0, 0), 0);
  EXPECT_EQ(region(info, Info::kServerAddrAt), (Region{0x21000, 0}));
  EXPECT_EQ(region(info, Info::kTarnloCopyAddrAt), (Region{0x21000, 0x1000}));
  EXPECT_EQ(info.byte(Info::kHasTarnloCopyAt), 1);
  EXPECT_EQ(region(info, Info::kMainSettingsAddrAt), (Region{0x1E000, 0x1000}));
  EXPECT_EQ(region(info, Info::kClientIdAddrAt), (Region{0x1F000, 0x1000}));
  EXPECT_EQ(region(info, Info::kSettingsBlockAddrAt), (Region{0x19000, 0x1000}));
}

TEST(HidLayout, WithoutRelayoutTheDevicesRegionsStay) {
  ZEF_UpdatePlan plan;
  give(plan.radarMute, 0x100);
  give(plan.gps, 0x2000);
  Info info = deviceWithCapacity(0x800000, 0);
  info.setWord(Info::kVoiceAddrAt, 0x30000);
  info.setWord(Info::kVoiceSizeAt, 0x5000);
  info.setWord(Info::kTrackAddrAt, 0x40000);
  info.setWord(Info::kTrackSizeAt, 0x8000);
  // The track size passed in is not used here: the track keeps its 0x8000 bytes, and radar mute
  // follows at 0x40000 + 0x8000 = 0x48000.
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, false, 0x9000, 0x9000), 0);
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0x30000, 0x5000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{0x40000, 0x8000}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{0x48000, 0x1000}));
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x49000, 0x2000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0x4B000u);
}

TEST(HidLayout, EraseGivesTheFactoryLayout) {
  ZEF_UpdatePlan plan = examplePlan();
  give(plan.tarnloCopy, 10);
  // The erase wins over the relayout flag and empties the Tarnlo copy and display data that the
  // plan held.
  plan.eraseInfo = true;
  Info info = deviceWithCapacity(0x800000, 0);
  info.setWord(Info::kVoiceSizeAt, 0x7000);
  info.setWord(Info::kMainSettingsAddrAt, 0x16000);
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 0);
  EXPECT_TRUE(plan.tarnloCopy.empty());
  EXPECT_TRUE(plan.display.empty());
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0xDE000, 0x7000}));  // size kept
  EXPECT_EQ(info.word(Info::kRadarMuteAddrAt), 0x16000u);
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x2DE000, 0x800000 - 0x2DE000}));
  EXPECT_EQ(region(info, Info::kMainSettingsAddrAt), (Region{0, 0}));
  EXPECT_EQ(region(info, Info::kClientIdAddrAt), (Region{0, 0}));
  EXPECT_EQ(region(info, Info::kSettingsBlockAddrAt), (Region{0x11000, 0x1000}));
}

TEST(HidLayout, EraseOnASmallDeviceDoesNotWrapOrClaimToFit) {
  ZEF_UpdatePlan plan;
  give(plan.gps, 0x1000);
  plan.eraseInfo = true;
  Info info = deviceWithCapacity(0x200000, 0);
  // The gps start 0x2DE000 lies beyond the capacity; a plain 32-bit subtraction would give
  // 0xFFF22000 as its size. The size must be 0, and the needed end is 0x2DE000 + 0x1000.
  EXPECT_EQ(ZEF_MachineHid_layout(info, plan, false, 0, 0), 1);
  EXPECT_EQ(info.word(Info::kGpsSizeAt), 0u);
  EXPECT_EQ(plan.neededEnd, 0x2DF000u);
  EXPECT_EQ(plan.gpsRoom, 0u);
}

TEST(HidLayout, HugeSizesFromAProfileDoNotWrapIntoAFit) {
  // With the area at 0x19000, a track of 0xFFFFF000 bytes would end at 0x18000 in 32 bits, which
  // looks like a fit.
  expectHugeTrackDoesNotFit(
      [](Info& info, ZEF_UpdatePlan& plan, std::uint32_t track) {
        return ZEF_MachineHid_layout(info, plan, true, 0, track);
      },
      0);
}

}  // namespace
