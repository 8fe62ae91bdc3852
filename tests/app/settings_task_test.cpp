// The Settings task over stand-in machines: a dashcam is refused without a
// dialog, and a finish that fails is shown as a failure after the records
// were stored in their order. (The simulated devices' cases are in
// tests/machine/*/e2e/settings_task_test.cpp.)
#include "app/settings_task.h"

#include <gtest/gtest.h>

#include "app/fake_window_layer.h"
#include "machine/fake_machines.h"
#include "machine/machine_manager.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

class SettingsTaskKinds : public testing::Test {
 protected:
  void SetUp() override {
    manager = ZEF_MachineManager_create();
    ASSERT_NE(manager, nullptr);
    manager->factories[ZEF_MACHINE_DISK] = [this](ZEF_Progress* sink) {
      disk = std::make_shared<fake::Machine>(ZEF_MACHINE_DISK, sink);
      disk->clientRecord = fake::clientWithText(std::string(zef_settings::kBrandCode) + "-client");
      disk->infoRecord.setByte(ZEF_DeviceInfo::kKeepsApnAt, 1);
      disk->settingsRecord.bytes.fill(0x21);
      zef::bytes::storeLe32(disk->apnRecord.bytes.data() + ZEF_ApnRecord::kMarkerAt,
                            kZEF_RecordMarker);
      return disk;
    };
    manager->factories[ZEF_MACHINE_AIT] = [this](ZEF_Progress* sink) {
      ait = std::make_shared<fake::Machine>(ZEF_MACHINE_AIT, sink);
      return ait;
    };
  }

  std::unique_ptr<ZEF_MachineManager> manager;
  std::shared_ptr<fake::Machine> disk;
  std::shared_ptr<fake::Machine> ait;
  ZEF_FakeWindowLayer window;
};

TEST_F(SettingsTaskKinds, ADashcamIsRefusedWithoutADialog) {
  (void)ZEF_Machine_open(manager.get(), ZEF_MACHINE_AIT, "", "/nowhere", 0);
  ASSERT_NE(ait, nullptr);
  EXPECT_EQ(ZEF_SettingsTask_inWindow(window, manager.get()).outcome, ZEF_SettingsOutcome::refused);
  EXPECT_TRUE(window.calls(ZEF_FakeCall::Kind::settingsDialog).empty());
  ASSERT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox).size(), 1u);
  EXPECT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox)[0].text, kZEF_SettingsRefused);
}

TEST_F(SettingsTaskKinds, AFinishThatFailsIsAFailureAfterTheStores) {
  ASSERT_EQ(ZEF_Machine_open(manager.get(), ZEF_MACHINE_DISK, "", "/drive", 0), 1);
  disk->applySucceeds = false;
  window.onSettings = [](ZEF_SettingsChoice& choice) {
    choice.block[24] = 0x5A;
    return kZEF_DialogConfirmed;
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(window, manager.get());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::failed);
  EXPECT_EQ(report.failedStep, "finishing (the apply or completion command)");
  EXPECT_EQ(disk->settingsRecord.bytes[24], 0x5A);
  ASSERT_TRUE(disk->writtenApn.has_value());
  EXPECT_EQ(*disk->writtenApn, disk->apnRecord);
  EXPECT_EQ(disk->applies, 1);
  ASSERT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox).size(), 1u);
  EXPECT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox)[0].text, kZEF_SettingsFailed);
  EXPECT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox)[0].id, ZEF_MB_ERROR);

  // With the apply working: the success message.
  window.clearCalls();
  disk->applySucceeds = true;
  EXPECT_EQ(ZEF_SettingsTask_inWindow(window, manager.get()).outcome,
            ZEF_SettingsOutcome::succeeded);
  EXPECT_EQ(window.calls(ZEF_FakeCall::Kind::messageBox)[0].text, kZEF_SettingsSucceeded);
}

}  // namespace
