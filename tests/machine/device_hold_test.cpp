// One writer per device, as the manager keeps it: every open, write,
// settings write, completion and ping holds the device's lock; another
// process holding it refuses them before the machine is asked anything.
// The other process is a real one (support/lock_holder.h).
#include <gtest/gtest.h>

#include <fstream>

#include "fake_machines.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "support/env_override.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LockHolder;

class DeviceHold : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "node.img") << "flash";
    std::filesystem::create_directories(dir / "drive");
    owner = ZEF_MachineManager_create();
    manager = owner.get();
    ASSERT_NE(manager, nullptr);
    manager->deviceCheck = [](zef::machine::Machine*, const ZEF_ClientBlock*) { return 1; };
    manager->factories[ZEF_MACHINE_DISK] = [this](ZEF_Progress* sink) {
      disk = std::make_shared<fake::Machine>(ZEF_MACHINE_DISK, sink);
      disk->lockTarget.drive = drive();
      return disk;
    };
    manager->factories[ZEF_MACHINE_HID] = [this](ZEF_Progress* sink) {
      hid = std::make_shared<fake::Machine>(ZEF_MACHINE_HID, sink);
      hid->lockTarget.node = node();
      return hid;
    };
    manager->factories[ZEF_MACHINE_AIT] = [this](ZEF_Progress* sink) {
      ait = std::make_shared<fake::Machine>(ZEF_MACHINE_AIT, sink);
      ait->lockTarget.drive = drive();
      return ait;
    };
  }

  std::filesystem::path node() const { return dir / "node.img"; }
  std::filesystem::path drive() const { return dir / "drive"; }
  // A second Tarnlo holding the device of `kind`.
  LockHolder otherTarnlo(ZEF_MachineKind kind) const {
    const auto n = node();
    const auto d = drive();
    return LockHolder(kind == ZEF_MACHINE_HID ? testsupport::nodeLock(n)
                                              : testsupport::driveLock(d));
  }
  int open(ZEF_MachineKind kind, std::string* refusal = nullptr) {
    return ZEF_Machine_open(manager, kind, kind == ZEF_MACHINE_HID ? "hid-path" : "", drive(), 0,
                            refusal);
  }

  testsupport::TempDir dir;
  testsupport::EnvOverride runtime{"XDG_RUNTIME_DIR", dir.path().string()};
  std::unique_ptr<ZEF_MachineManager> owner;
  ZEF_MachineManager* manager = nullptr;
  std::shared_ptr<fake::Machine> disk;
  std::shared_ptr<fake::Machine> hid;
  std::shared_ptr<fake::Machine> ait;
};

TEST_F(DeviceHold, AnOpenOfADeviceAnotherTarnloHoldsSendsItNothingAndSaysWho) {
  for (ZEF_MachineKind kind : {ZEF_MACHINE_HID, ZEF_MACHINE_DISK, ZEF_MACHINE_AIT}) {
    LockHolder other = otherTarnlo(kind);
    ASSERT_TRUE(other.held()) << kind;
    std::string refusal;
    EXPECT_EQ(open(kind, &refusal), 0) << kind;
    EXPECT_EQ(refusal, "the device is in use by another Tarnlo (process " +
                           std::to_string(other.pid()) + ")")
        << kind;
    // The machine is current but was never opened: nothing reached the device.
    EXPECT_EQ(ZEF_Machine_isConnected(manager), 0) << kind;
    if (kind == ZEF_MACHINE_HID) {
      EXPECT_TRUE(hid->path.empty());
    } else if (kind == ZEF_MACHINE_DISK) {
      EXPECT_TRUE(disk->root.empty());
    } else {
      EXPECT_EQ(ait->state, 0);
    }

    // Once the other one is done, the same open goes through.
    other.letGo();
    refusal.clear();
    EXPECT_EQ(open(kind, &refusal), 1) << kind;
    EXPECT_TRUE(refusal.empty()) << refusal;
  }
}

TEST_F(DeviceHold, TheHoldsOfOneProcessShareOneLockThatShutsOthersOut) {
  ASSERT_EQ(open(ZEF_MACHINE_HID), 1);
  {
    ZEF_Result<ZEF_MachineHold> outer = ZEF_Machine_hold(manager);
    ASSERT_TRUE(outer);
    EXPECT_TRUE(outer->locked());
    // The write inside the job's hold takes its own, sharing the lock.
    Package package;
    ZEF_UpdatePlan plan;
    EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package), 0);
    ZEF_Result<ZEF_MachineHold> inner = ZEF_Machine_hold(manager);
    ASSERT_TRUE(inner);
    EXPECT_EQ(ZEF_Machine_complete(manager), 1);
    EXPECT_FALSE(otherTarnlo(ZEF_MACHINE_HID).held());
  }
  // Every hold gone: the device is free for another Tarnlo.
  EXPECT_TRUE(otherTarnlo(ZEF_MACHINE_HID).held());
}

TEST_F(DeviceHold, WhileAnotherTarnloWritesNoWriteNoSettingsAndNoPingGoOut) {
  ASSERT_EQ(open(ZEF_MACHINE_HID), 1);
  LockHolder other = otherTarnlo(ZEF_MACHINE_HID);
  ASSERT_TRUE(other.held());
  const std::string busy =
      "the device is in use by another Tarnlo (process " + std::to_string(other.pid()) + ")";

  bool written = false;
  hid->write = [&written](const ZEF_UpdatePlan&, const Package&) {
    written = true;
    return 0;
  };
  Package package;
  ZEF_UpdatePlan plan;
  ZEF_WriteFailure failure;
  ZEF_WriteOptions options;
  options.failure = &failure;
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package, options), kZEF_MachineInUse);
  EXPECT_EQ(failure.step, busy);
  EXPECT_FALSE(written);

  bool isBusy = false;
  ZEF_Result<ZEF_MachineHold> hold = ZEF_Machine_hold(manager, &isBusy);
  ASSERT_FALSE(hold);
  EXPECT_EQ(hold.error(), busy);
  EXPECT_TRUE(isBusy);

  EXPECT_EQ(ZEF_Machine_writeApn(manager, ZEF_ApnRecord{}), 0);
  EXPECT_FALSE(hid->writtenApn);
  EXPECT_EQ(ZEF_Machine_complete(manager), 0);
  EXPECT_EQ(hid->completes, 0);
  // The device is there, busy: the re-check says so without pinging into the write.
  EXPECT_EQ(ZEF_Machine_recheck(manager), 1);
  EXPECT_EQ(hid->pings, 0);

  other.letGo();
  EXPECT_EQ(ZEF_Machine_recheck(manager), 1);
  EXPECT_EQ(hid->pings, 1);
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package, options), 0);
  EXPECT_TRUE(written);
}

TEST_F(DeviceHold, AMachineWithNothingToLockGetsAnEmptyHold) {
  manager->factories[ZEF_MACHINE_HID] = [this](ZEF_Progress* sink) {
    hid = std::make_shared<fake::Machine>(ZEF_MACHINE_HID, sink);
    return hid;
  };
  EXPECT_TRUE(ZEF_Machine_hold(manager));  // no machine yet
  ASSERT_EQ(open(ZEF_MACHINE_HID), 1);
  ZEF_Result<ZEF_MachineHold> hold = ZEF_Machine_hold(manager);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold->locked());
  EXPECT_EQ(ZEF_Machine_lostWhileRead(manager), 0);
}

TEST_F(DeviceHold, ADeviceWhoseNodeIsGoneCannotBeHeldButIsNotBusy) {
  ASSERT_EQ(open(ZEF_MACHINE_HID), 1);
  std::filesystem::remove(node());
  bool busy = true;
  ZEF_Result<ZEF_MachineHold> hold = ZEF_Machine_hold(manager, &busy);
  ASSERT_FALSE(hold);
  EXPECT_FALSE(busy);
  EXPECT_NE(hold.error().find("cannot be locked"), std::string::npos) << hold.error();
  // A re-check takes it for gone.
  EXPECT_EQ(ZEF_Machine_recheck(manager), 0);
}

}  // namespace
