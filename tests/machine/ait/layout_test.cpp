#include <gtest/gtest.h>

#include <vector>

#include "machine/ait/ait_layout.h"
#include "machine/layout_fixture.h"

namespace {

using namespace layouttest;

TEST(AitLayout, CountsTheToolsResourceFilesInFront) {
  constexpr std::uint32_t kResources = 3 * 1024 * 1024;
  // The resources are added to the capacity as well as to the base, so the room for the package's
  // data stays 0xE0000.
  constexpr std::uint32_t kCapacity = 2048 * 512 - 0x20000 + kResources;
  auto layout = [&](std::size_t gpsSize, ZEF_UpdatePlan& plan) {
    give(plan.voice, 0x1000);
    give(plan.display, 0x800);
    give(plan.radarMute, 0x1000);
    give(plan.gps, gpsSize);
    Info info = deviceWithCapacity(kCapacity, 3);
    info.setWord(Info::kAreaBaseAt, kResources);
    const int result = ZEF_Ait_layout(info, plan, 0x2000);
    return std::pair{result, info};
  };
  ZEF_UpdatePlan fits;
  // Voice 0x1000, display 0x800 rounded up to 0x1000, track 0x2000 and radar mute 0x1000 make
  // 0x5000; the gps data fills the rest to the last byte.
  auto [ok, info] = layout(0xE0000 - 0x5000, fits);
  ASSERT_EQ(ok, 0);
  EXPECT_EQ(region(info, Info::kServerAddrAt), (Region{kResources, 0}));
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{kResources, 0x1000}));
  EXPECT_EQ(region(info, Info::kDisplayAddrAt), (Region{kResources + 0x1000, 0x1000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{kResources + 0x2000, 0x2000}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{kResources + 0x4000, 0x1000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), kCapacity);

  ZEF_UpdatePlan over;
  // One byte more takes a whole further 0x1000 block, hence the needed end; `gpsRoom` still tells
  // what would have fitted.
  auto [tooBig, unused] = layout(0xE0000 - 0x5000 + 1, over);
  EXPECT_EQ(tooBig, 1);
  EXPECT_EQ(over.neededEnd, kCapacity + 0x1000);
  EXPECT_EQ(over.gpsRoom, 0xE0000u - 0x5000);
}

TEST(AitLayout, HugeSizesFromAProfileDoNotWrapIntoAFit) {
  expectHugeTrackDoesNotFit(&ZEF_Ait_layout, 0);
}

}  // namespace
