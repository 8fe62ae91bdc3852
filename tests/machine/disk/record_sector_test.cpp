// A command-mode device whose information names no main or client sector
// (the fields are 0, as they are when "main.dat" holds no valid record):
// neither record is written over the start of the device's memory.
#include <gtest/gtest.h>

#include "disk_fixture.h"
#include "machine/disk/disk_layout.h"
#include "machine/machine_manager.h"
#include "sim_fixture.h"

using disktest::readLines;
using disktest::seededInfo;
using disktest::SimFixture;

namespace {

struct UnnamedSectors : SimFixture {
  void SetUp() override {
    ZEF_DeviceInfo info = seededInfo();
    info.setWord(ZEF_DeviceInfo::kMainSettingsAddrAt, 0);
    info.setWord(ZEF_DeviceInfo::kClientIdAddrAt, 0);
    makeDevice(true, info);
    openMachine();
    start = memoryAt(0, 4096);
  }
  // Nothing reached the device: no block, no apply.
  void expectNothingWritten() {
    EXPECT_TRUE(readLines(log()).empty());
    EXPECT_EQ(memoryAt(0, 4096), start);
  }
  std::vector<std::uint8_t> start;
};

TEST_F(UnnamedSectors, TheClientBlockIsNotWritten) {
  EXPECT_FALSE(machine->writeClientId());
  expectNothingWritten();
}

TEST_F(UnnamedSectors, TheMainSectorIsNotWrittenAndAPackageWriteGives16) {
  EXPECT_FALSE(machine->writeMain(nullptr, nullptr));
  ZEF_UpdatePlan plan;
  plan.deviceInfo = machine->info();
  plan.writeClientBlock = true;
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(machine.get(), plan), 16);
  expectNothingWritten();
}

TEST_F(UnnamedSectors, TheDeviceCheckStillAcceptsABlankDevice) {
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create({});
  ZEF_MachineDisk_register(*manager, deps());
  EXPECT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", drive(), 0), 1);
  expectNothingWritten();
  manager.reset();
}

// Only gps data on a device whose information places nothing: the layout
// keeps the reported (cleared) places, which puts the gps data at 0.
TEST(UnplacedRegion, IsNotWrittenAndGivesItsCode) {
  struct Fixture : SimFixture {
    void TestBody() override {}
  } f;
  f.makeDevice(true);
  f.openMachine();
  const std::vector<std::uint8_t> start = f.memoryAt(0, 4096);
  const std::vector<std::uint8_t> gps(3000, 0x5A);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = f.machine->info();
  plan.writeGps = true;
  plan.gps.borrow(gps, false);
  ASSERT_EQ(ZEF_MachineDisk_layout(plan.deviceInfo, plan, false, 0, 0), 0);
  ASSERT_EQ(plan.deviceInfo.word(ZEF_DeviceInfo::kGpsAddrAt), 0u);
  EXPECT_EQ(ZEF_MachineDisk_writeKpx(f.machine.get(), plan), -7);
  EXPECT_EQ(f.memoryAt(0, 4096), start);
  for (const std::string& line : readLines(f.log())) {
    EXPECT_EQ(line.find("\"address\": 0,"), std::string::npos) << line;
  }
}

}  // namespace
