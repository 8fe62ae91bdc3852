/*
 * Drives a disk machine through the manager's calls on a simulated device: the scan that finds it,
 * then open, recheck, getInfo, writeApn and close. ManagedDisk registers the disk kind with the
 * fixture's deps(), so the manager, the simulated device and the test share one backend and one
 * clock. The tests change the device from the side, through `device` or the files in drive(), and
 * check what the manager then answers. SetUp builds no device, so makeDevice() has to come before
 * an open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_frame.h"
#include "machine/machine_manager.h"
#include "sim_fixture.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

using disktest::readLines;
using disktest::SimFixture;

namespace {

struct ManagedDisk : SimFixture {
  void SetUp() override {
    manager = ZEF_MachineManager_create();
    ASSERT_NE(manager, nullptr);
    ZEF_MachineDisk_register(*manager, deps());
  }
  // The registered deps() carry a bare pointer to the fixture's clock, so the manager is released
  // while that clock still exists.
  void TearDown() override { manager.reset(); }

  // The cast is unchecked and rests on these tests opening no kind but ZEF_MACHINE_DISK. The
  // pointer returned owns nothing.
  ZEF_MachineDisk* current() const {
    return static_cast<ZEF_MachineDisk*>(ZEF_MachineManager_current(manager.get()).get());
  }

  std::unique_ptr<ZEF_MachineManager> manager;
};

// makeDevice() seeds the main sector alone, so the client area is still blank when the scan's
// callback opens the drive. Seeding leaves no line in the log: both lines counted below come from
// the open.
TEST_F(ManagedDisk, ABlankClientAreaGetsTheBrandsBlockAtOpen) {
  makeDevice(true);
  int found = 0;
  ZEF_Disk_scan(backend.get(),
                [&](int code, const std::filesystem::path& root, std::uint32_t disk) {
                  found = code;
                  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", root, disk), 1);
                });
  ASSERT_EQ(found, ZEF_DISK_DEVICE);
  EXPECT_EQ(memoryAt(kSimDiskClientAt, 4).data()[0], zef_settings::kBrandCode[0]);
  const auto lines = readLines(log());
  ASSERT_EQ(lines.size(), 2u);  // the client block, apply
  EXPECT_NE(lines[1].find("apply"), std::string::npos);
  EXPECT_EQ(ZEF_Machine_isConnected(manager.get()), 1);
  EXPECT_EQ(ZEF_Machine_modelText(manager.get()), "JL01");

  int version = 0;
  ZEF_ApnRecord apn;
  EXPECT_TRUE(ZEF_Machine_getInfo(manager.get(), &version, &apn).has_value());
  EXPECT_EQ(version, 5);
}

TEST_F(ManagedDisk, ADeviceOfAnotherBrandIsRefusedButStaysCurrent) {
  makeDevice(true);
  std::vector<std::uint8_t> other(4096, 0);
  std::copy_n("ELSE", 4, other.begin());
  // The foreign code has to be in place before the open, which would otherwise put the brand's own
  // block into the blank area. Comparing all 4096 bytes afterwards shows that the refused open
  // wrote nothing there.
  ASSERT_TRUE(device->writeMemory(kSimDiskClientAt, other));
  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 0);
  EXPECT_EQ(ZEF_Machine_isConnected(manager.get()), 1);
  EXPECT_EQ(memoryAt(kSimDiskClientAt, 4096), other);
}

// Five rechecks run here and four of them wait 500 each, which makes the 2000 on the clock at the
// end. The one made while the tool is set as running skips the wait, and the open adds none.
TEST_F(ManagedDisk, RecheckFollowsTheDriveAndTrustsARunningTool) {
  makeDevice(true);
  ASSERT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 1);
  EXPECT_EQ(ZEF_Machine_recheck(manager.get()), 1);

  ZEF_MachineDisk* disk = current();
  ASSERT_NE(disk, nullptr);
  ASSERT_TRUE(disk->sendCommand(ZEF_DISK_CMD_LOADER, zef_settings::kDiskGuard));
  EXPECT_TRUE(device->inLoader());
  EXPECT_EQ(ZEF_Machine_recheck(manager.get()), 0);  // the drive has gone

  disk->setToolRunning(true);
  EXPECT_EQ(ZEF_Machine_recheck(manager.get()), 1);
  // A state of -1 is still reported as 1 by isConnected.
  EXPECT_EQ(disk->connectionState(), -1);
  EXPECT_EQ(ZEF_Machine_isConnected(manager.get()), 1);
  disk->setToolRunning(false);

  std::filesystem::remove(ZEF_SimDisk_loaderMarker(drive()));  // the tool brought it back
  EXPECT_EQ(ZEF_Machine_recheck(manager.get()), 1);
  // The folder stays, but without "set.dat" the recheck no longer accepts it as the device's
  // drive.
  std::filesystem::remove(drive() / "set.dat");
  EXPECT_EQ(ZEF_Machine_recheck(manager.get()), 0);
  ZEF_Machine_close(manager.get());
  EXPECT_EQ(ZEF_Machine_isConnected(manager.get()), 0);
  // Each look at the drive waited for it to settle; the one that trusted the tool did not.
  EXPECT_EQ(clock.now(), 4u * 500);
}

TEST_F(ManagedDisk, RecheckLooksOnlyOnceTheDriveHadTimeToSettle) {
  makeDevice(true);
  ASSERT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 1);
  // From here a pause blocks until the test advances the clock, so the recheck needs a thread of
  // its own. The initial -1 is neither of the answers 0 and 1 and so means "not finished".
  clock.skipWaits(false);
  std::atomic<int> result{-1};
  std::thread recheck([&] { result = ZEF_Machine_recheck(manager.get()); });
  ASSERT_TRUE(clock.waitForSleepers());
  // Gone in the meantime: the drive is looked at after the wait, not before.
  ASSERT_EQ(current()->sendCommand(ZEF_DISK_CMD_LOADER, zef_settings::kDiskGuard), 1);
  // The settling time is 500: after 499 the thread must still sleep, and the last 1 lets it look
  // and find the drive gone.
  clock.advance(499);
  ASSERT_TRUE(clock.waitForSleepers());
  EXPECT_EQ(result, -1);
  clock.advance(1);
  recheck.join();
  EXPECT_EQ(result, 0);
}

TEST_F(ManagedDisk, WriteApnRewritesTheMainSectorWithTheMachinesInformation) {
  ZEF_DeviceInfo keepsApn = disktest::seededInfo();
  keepsApn.setByte(ZEF_DeviceInfo::kKeepsApnAt, 1);
  makeDevice(true, keepsApn);
  ASSERT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 1);
  ZEF_ApnRecord apn;
  apn.bytes.fill(0x41);
  zef::bytes::storeLe32(&apn.bytes[ZEF_ApnRecord::kMarkerAt], kZEF_RecordMarker);
  ASSERT_EQ(ZEF_Machine_writeApn(manager.get(), apn), 1);
  // The query reads the drive again, so the comparison is with what the device now presents.
  ASSERT_TRUE(current()->query(0));
  EXPECT_EQ(current()->apn(), apn);
  // The device says it keeps an APN record: the settings read gives it.
  ZEF_ApnRecord read;
  ASSERT_TRUE(ZEF_Machine_getInfo(manager.get(), nullptr, &read).has_value());
  EXPECT_EQ(read, apn);
}

// The scan itself acts on such a device: "1.txt" appears in its folder and the device drops out of
// the backend's list. The callback thus reports a drive that is no longer there afterwards.
TEST_F(ManagedDisk, AModeSwitchDeviceGetsItsTriggerAndLeaves) {
  ZEF_SimDiskOptions options;
  options.folder = (tmp / "switch").string();
  options.vendor = "tolvetg";
  std::string error;
  auto switching = std::shared_ptr<ZEF_SimDiskDevice>(ZEF_SimDiskDevice::open(options, &error));
  ASSERT_TRUE(switching) << error;
  backend->add(switching);
  int found = 0;
  ZEF_Disk_scan(backend.get(),
                [&](int code, const std::filesystem::path&, std::uint32_t) { found = code; });
  EXPECT_EQ(found, ZEF_DISK_MODE_SWITCH);
  EXPECT_TRUE(std::filesystem::exists(tmp / "switch" / "1.txt"));
  EXPECT_TRUE(backend->list().empty());
}

}  // namespace
