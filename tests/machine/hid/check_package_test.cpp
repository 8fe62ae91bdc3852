// The package check through the manager: the current machine's records, its
// platform code and the machines' own layouts.
#include <gtest/gtest.h>

#include "machine/fake_machines.h"
#include "machine/hid/hid_layout.h"
#include "machine/machine_manager.h"
#include "package/check_fixture.h"

namespace {

using namespace check_test;

class CheckThroughManager : public testing::Test {
 protected:
  void SetUp() override {
    owner = ZEF_MachineManager_create();
    manager = owner.get();
    // The layout the HID kind registers beside its factory.
    ZEF_MachineHid_addLayout(manager->checkOps);
    manager->factories[ZEF_MACHINE_HID] = [this](ZEF_Progress* sink) {
      hid = std::make_shared<fake::Machine>(ZEF_MACHINE_HID, sink);
      hid->clientRecord = ZEF_ClientBlock_blank();
      hid->infoRecord = deviceInfo;
      hid->upper = deviceInfo.platform() == ZEF_Platform::hidUpper;
      return hid;
    };
    PackageSpec recipe;
    ProgramEntrySpec& e = recipe.profile("RQ20", ZEF_Platform::hidUpper);
    setWord(e, Entry::kServerSizeAt, 0x1000);
    setWord(e, Entry::kTrackSizeAt, 0x20000);
    recipe.section(Section::boot, filler(256, 1));
    recipe.section(Section::voiceBank, voiceBank({1, 2, 3}));
    recipe.section(Section::gpsData2, gpsSection(pointsOfTypes({1, 2, 3}), true));
    package = recipe.load();
  }
  std::unique_ptr<ZEF_MachineManager> owner;
  ZEF_MachineManager* manager = nullptr;
  std::shared_ptr<fake::Machine> hid;
  Info deviceInfo = device("RQ20", ZEF_Platform::hidUpper);
  PackagePtr package;
};

TEST_F(CheckThroughManager, UsesTheHidLayout) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  ZEF_UpdatePlan plan = fullPlan();
  ASSERT_EQ(ZEF_Machine_checkPackage(manager, package.get(), &plan), 0);
  const Info& info = plan.deviceInfo;
  EXPECT_EQ(info.word(Info::kServerAddrAt), 0x21000u);
  EXPECT_EQ(info.word(Info::kVoiceAddrAt), 0x22000u);
  EXPECT_EQ(info.word(Info::kMainSettingsAddrAt), 0x1E000u);
  // The machine's own record is not changed by the check.
  EXPECT_EQ(hid->infoRecord.word(Info::kServerAddrAt), 0u);
}

TEST_F(CheckThroughManager, TooSmallADeviceGivesNeededEndAndRoom) {
  deviceInfo = device("RQ20", ZEF_Platform::hidUpper, 0x43000);
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  ZEF_UpdatePlan plan = fullPlan();
  ASSERT_EQ(ZEF_Machine_checkPackage(manager, package.get(), &plan), 1);
  // server 0x21000+0x1000, voice 0x1000, track 0x20000: gps from 0x43000.
  EXPECT_EQ(plan.gpsRoom, 0u);
  EXPECT_EQ(plan.neededEnd, 0x44000u);
}

}  // namespace
