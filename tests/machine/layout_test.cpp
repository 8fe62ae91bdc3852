/*
 * Checks the flash layouts of the three machine kinds: ZEF_MachineHid_layout,
 * ZEF_MachineDisk_layout and ZEF_Ait_layout. Each takes a plan and the device information, writes
 * region addresses and sizes into the information and returns 0 for a fit or 1 when the capacity
 * is too small. On a failure the tests read the needed end and the gps room from the plan. The
 * helpers build plan data by size and read a region as an address and size pair, so that an
 * expectation can be written as one value. The gps region comes last, so it takes the shortage
 * when space runs out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/ait_layout.h"
#include "machine/disk_layout.h"
#include "machine/hid_layout.h"
#include "zef_common/bytes.h"

namespace {

using Info = ZEF_DeviceInfo;

// Only the size matters to the placement. The filler 0x5A is nonzero, so a stamp taken from such
// data would not read as 0.
void give(ZEF_PlanData& data, std::size_t size) {
  data.adopt(std::vector<std::uint8_t>(size, 0x5A));
}

// The defaulted comparison lets one EXPECT_EQ check address and size together.
struct Region {
  std::uint32_t address;
  std::uint32_t size;
  bool operator==(const Region&) const = default;
};

// Relies on the size word standing 4 bytes after the address word, for each region it is used
// with.
Region region(const Info& info, std::size_t addrAt) {
  return {info.word(addrAt), info.word(addrAt + 4)};
}

// GoogleTest picks this up when a comparison fails, so the message shows hex addresses in place of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Region& r) {
  return os << std::hex << "[0x" << r.address << ", 0x" << r.size << "]";
}

// The platform byte selects where the area and the fixed sectors lie: in the HID tests 0 gives an
// area base of 0x19000, while 1 puts the first region at 0x21000.
Info deviceWithCapacity(std::uint32_t capacity, std::uint8_t platform) {
  Info info;
  info.setWord(Info::kCapacityAt, capacity);
  info.setByte(Info::kPlatformAt, platform);
  return info;
}

// The plan of the worked example: voice 0x2800 bytes, no Tarnlo copy,
// display 0x1001, no radar mute, gps 0x10000.
ZEF_UpdatePlan examplePlan() {
  ZEF_UpdatePlan plan;
  give(plan.voice, 0x2800);
  give(plan.display, 0x1001);
  give(plan.gps, 0x10000);
  return plan;
}

TEST(HidLayout, RelayoutPlacesTheRegionsInOrder) {
  ZEF_UpdatePlan plan = examplePlan();
  Info info = deviceWithCapacity(0x800000, 0);
  // Starts out nonzero, as do the stamps set in the loop, so that the zeros expected below show a
  // real clearing.
  info.setWord(Info::kWord107At, 0x1234);
  for (std::size_t at :
       {Info::kDisplayStampAt, Info::kVoiceStampAt, Info::kRadarMuteStampAt, Info::kGpsStampAt}) {
    info.setWord(at, 99);
  }
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 0);
  EXPECT_EQ(info.word(Info::kAreaBaseAt), 0x19000u);
  EXPECT_EQ(region(info, Info::kServerAddrAt), (Region{0x19000, 0x1000}));
  // Voice data of 0x2800 bytes takes 0x3000, which moves the next region to 0x1A000 + 0x3000 =
  // 0x1D000.
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0x1A000, 0x3000}));
  // A region without data has size 0 and shares its address with the region that follows.
  EXPECT_EQ(region(info, Info::kTarnloCopyAddrAt), (Region{0x1D000, 0}));
  EXPECT_EQ(region(info, Info::kDisplayAddrAt), (Region{0x1D000, 0x2000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{0x1F000, 0x20000}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{0x3F000, 0}));
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x3F000, 0x10000}));
  // The end of the gps region: 0x3F000 + 0x10000.
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0x4F000u);
  EXPECT_EQ(info.word(Info::kWord107At), 0u);
  EXPECT_EQ(info.byte(Info::kHasTarnloCopyAt), 0);
  // The fixed sectors of the lower layout, and the stamps cleared.
  EXPECT_EQ(region(info, Info::kMainSettingsAddrAt), (Region{0x16000, 0x1000}));
  EXPECT_EQ(region(info, Info::kClientIdAddrAt), (Region{0x18000, 0x1000}));
  EXPECT_EQ(region(info, Info::kSettingsBlockAddrAt), (Region{0x11000, 0x1000}));
  EXPECT_EQ(info.word(Info::kGpsStampAt), 0u);
  // The plan does hold voice data, yet the HID layout leaves 0 here; the disk layout takes the
  // stamp from the data instead.
  EXPECT_EQ(info.word(Info::kVoiceStampAt), 0u);
}

TEST(HidLayout, TooSmallADeviceReportsNeededEndAndRoom) {
  ZEF_UpdatePlan plan = examplePlan();
  Info info = deviceWithCapacity(0x40000, 0);
  EXPECT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 1);
  // The needed end is the same 0x4F000 as on a large device: it depends on the plan and not on the
  // capacity.
  EXPECT_EQ(plan.neededEnd, 0x4F000u);
  // Capacity 0x40000 less the gps start 0x3F000.
  EXPECT_EQ(plan.gpsRoom, 0x1000u);
  // Exactly at the capacity still fits.
  ZEF_UpdatePlan again = examplePlan();
  Info exact = deviceWithCapacity(0x4F000, 0);
  EXPECT_EQ(ZEF_MachineHid_layout(exact, again, true, 0x1000, 0x20000), 0);
}

TEST(HidLayout, UpperLayoutAndTarnloCopy) {
  ZEF_UpdatePlan plan;
  give(plan.tarnloCopy, 1);
  // With platform 1 and no server data, the empty server region and the Tarnlo copy both start at
  // 0x21000. The copy's single byte is rounded up to 0x1000.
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
  // Voice ends at 0x35000 and track starts at 0x40000. That gap has to survive, since without a
  // relayout both regions are left as the device reports them.
  info.setWord(Info::kVoiceAddrAt, 0x30000);
  info.setWord(Info::kVoiceSizeAt, 0x5000);
  info.setWord(Info::kTrackAddrAt, 0x40000);
  info.setWord(Info::kTrackSizeAt, 0x8000);
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, false, 0x9000, 0x9000), 0);
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0x30000, 0x5000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{0x40000, 0x8000}));
  // New data goes behind the kept track: 0x40000 + 0x8000 = 0x48000. The 0x100 bytes take 0x1000,
  // so gps starts at 0x49000.
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{0x48000, 0x1000}));
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x49000, 0x2000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), 0x4B000u);
}

TEST(HidLayout, EraseGivesTheFactoryLayout) {
  ZEF_UpdatePlan plan = examplePlan();
  give(plan.tarnloCopy, 10);
  // With this set, the layout uses fixed addresses even though a relayout is asked for below.
  plan.eraseInfo = true;
  Info info = deviceWithCapacity(0x800000, 0);
  info.setWord(Info::kVoiceSizeAt, 0x7000);
  info.setWord(Info::kMainSettingsAddrAt, 0x16000);
  ASSERT_EQ(ZEF_MachineHid_layout(info, plan, true, 0x1000, 0x20000), 0);
  EXPECT_TRUE(plan.tarnloCopy.empty());
  EXPECT_TRUE(plan.display.empty());
  // The size comes from the device's 0x7000 and not from the 0x2800 bytes of voice in the plan.
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{0xDE000, 0x7000}));  // size kept
  EXPECT_EQ(info.word(Info::kRadarMuteAddrAt), 0x16000u);
  // Gps receives everything up to the capacity, here 0x522000 bytes, and not just the size of its
  // data.
  EXPECT_EQ(region(info, Info::kGpsAddrAt), (Region{0x2DE000, 0x800000 - 0x2DE000}));
  // The address was set to 0x16000 above, so this shows that the erase removes the entry.
  EXPECT_EQ(region(info, Info::kMainSettingsAddrAt), (Region{0, 0}));
  EXPECT_EQ(region(info, Info::kClientIdAddrAt), (Region{0, 0}));
  EXPECT_EQ(region(info, Info::kSettingsBlockAddrAt), (Region{0x11000, 0x1000}));
}

TEST(HidLayout, EraseOnASmallDeviceDoesNotWrapOrClaimToFit) {
  ZEF_UpdatePlan plan;
  give(plan.gps, 0x1000);
  plan.eraseInfo = true;
  Info info = deviceWithCapacity(0x200000, 0);
  EXPECT_EQ(ZEF_MachineHid_layout(info, plan, false, 0, 0), 1);
  // 0x200000 - 0x2DE000 is negative and would wrap to 0xFFF22000 in 32 bits, so the size has to
  // stop at 0.
  EXPECT_EQ(info.word(Info::kGpsSizeAt), 0u);
  // The fixed gps start 0x2DE000 plus its 0x1000 bytes of data.
  EXPECT_EQ(plan.neededEnd, 0x2DF000u);
  EXPECT_EQ(plan.gpsRoom, 0u);
}

TEST(Layouts, HugeSizesFromAProfileDoNotWrapIntoAFit) {
  // A track size near 4 GiB would wrap a 32-bit end address below the capacity.
  for (int which = 0; which < 3; ++which) {
    ZEF_UpdatePlan plan;
    give(plan.gps, 0x1000);
    // The disk layout runs with platform 2, as in the disk tests below; the other two run with 0.
    Info info = deviceWithCapacity(0x800000, which == 1 ? 2 : 0);
    const std::uint32_t track = 0xFFFFF000;
    int result = 0;
    if (which == 0) result = ZEF_MachineHid_layout(info, plan, true, 0, track);
    if (which == 1) result = ZEF_MachineDisk_layout(info, plan, true, 0, track);
    if (which == 2) result = ZEF_Ait_layout(info, plan, track);
    EXPECT_EQ(result, 1) << which;
    // The end is held at the largest 32-bit value. Wrapped, the HID track would end at 0x19000 +
    // 0xFFFFF000 = 0x18000, far below the capacity.
    EXPECT_EQ(plan.neededEnd, 0xFFFFFFFFu) << which;
    EXPECT_EQ(plan.gpsRoom, 0u) << which;
  }
}

// The disk area starts at 0x9B000 and uses the same 0x1000 rounding: 5000 bytes of voice take
// 0x2000, 100 of radar mute take 0x1000 and 9000 of gps take 0x3000, which ends at 0xA1000.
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
  // Gps alone needs 0x9B000 + 0x3000 = 0x9E000, while a capacity of 0x9C000 leaves it 0x1000.
  Info tight = deviceWithCapacity(0x9C000, 2);
  EXPECT_EQ(ZEF_MachineDisk_layout(tight, small, true, 0, 0), 1);
  EXPECT_EQ(small.neededEnd, 0x9E000u);
  EXPECT_EQ(small.gpsRoom, 0x1000u);
}

TEST(DiskLayout, TakesTheStampsOfTheDataToWrite) {
  ZEF_UpdatePlan plan;
  // Each part gets a different stamp, so a value stored under the wrong part would show. Voice and
  // display carry theirs in the first word.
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
  // The stamps are taken even when no relayout is asked for.
  ASSERT_EQ(ZEF_MachineDisk_layout(info, plan, false, 0, 0), 0);
  EXPECT_EQ(info.word(Info::kVoiceStampAt), 111u);
  EXPECT_EQ(info.word(Info::kGpsStampAt), 222u);
  EXPECT_EQ(info.word(Info::kDisplayStampAt), 333u);
  EXPECT_EQ(info.word(Info::kRadarMuteStampAt), 444u);
}

TEST(AitLayout, CountsTheToolsResourceFilesInFront) {
  constexpr std::uint32_t kResources = 3 * 1024 * 1024;
  // Comes to 0xE0000 bytes behind the resources. The tool's files count as part of the capacity
  // because the area base is placed after them.
  constexpr std::uint32_t kCapacity = 2048 * 512 - 0x20000 + kResources;
  // Each call needs its own plan: the layout writes the needed end and the gps room into it, and
  // the caller reads them afterwards. The device information comes back by value.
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
  // Voice, display, track and radar mute take 0x1000 + 0x1000 + 0x2000 + 0x1000 = 0x5000, so this
  // gps size fills the capacity to the last byte.
  auto [ok, info] = layout(0xE0000 - 0x5000, fits);
  ASSERT_EQ(ok, 0);
  EXPECT_EQ(region(info, Info::kServerAddrAt), (Region{kResources, 0}));
  EXPECT_EQ(region(info, Info::kVoiceAddrAt), (Region{kResources, 0x1000}));
  EXPECT_EQ(region(info, Info::kDisplayAddrAt), (Region{kResources + 0x1000, 0x1000}));
  EXPECT_EQ(region(info, Info::kTrackAddrAt), (Region{kResources + 0x2000, 0x2000}));
  EXPECT_EQ(region(info, Info::kRadarMuteAddrAt), (Region{kResources + 0x4000, 0x1000}));
  EXPECT_EQ(info.word(Info::kUsedEndAt), kCapacity);

  ZEF_UpdatePlan over;
  // One byte more costs a whole 0x1000 after rounding, so the needed end passes the capacity by
  // that much.
  auto [tooBig, unused] = layout(0xE0000 - 0x5000 + 1, over);
  EXPECT_EQ(tooBig, 1);
  EXPECT_EQ(over.neededEnd, kCapacity + 0x1000);
  EXPECT_EQ(over.gpsRoom, 0xE0000u - 0x5000);
}

}  // namespace
