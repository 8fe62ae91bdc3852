#include "machine/machine_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_machines.h"
#include "package/package.h"
#include "support/wait.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

namespace {

using Info = ZEF_DeviceInfo;

// A manager whose factories make fakes and remember the last one of each kind.
class Manager : public testing::Test {
 protected:
  void SetUp() override {
    owner = ZEF_MachineManager_create();
    manager = owner.get();
    ASSERT_NE(manager, nullptr);
    const auto factory = [](ZEF_MachineKind kind, std::shared_ptr<fake::Machine>& last,
                            const std::function<void(fake::Machine&)>& prepare) {
      return [kind, &last, &prepare](ZEF_Progress* sink) {
        last = std::make_shared<fake::Machine>(kind, sink);
        if (prepare) prepare(*last);
        return last;
      };
    };
    manager->factories[ZEF_MACHINE_DISK] = factory(ZEF_MACHINE_DISK, disk, prepareDisk);
    manager->factories[ZEF_MACHINE_HID] = factory(ZEF_MACHINE_HID, hid, prepareHid);
    manager->factories[ZEF_MACHINE_AIT] = factory(ZEF_MACHINE_AIT, ait, prepareAit);
  }

  std::unique_ptr<ZEF_MachineManager> owner;
  ZEF_MachineManager* manager = nullptr;
  std::shared_ptr<fake::Machine> disk;
  std::shared_ptr<fake::Machine> hid;
  std::shared_ptr<fake::Machine> ait;
  std::function<void(fake::Machine&)> prepareDisk;
  std::function<void(fake::Machine&)> prepareHid;
  std::function<void(fake::Machine&)> prepareAit;
};

std::string brandClient() { return std::string(zef_settings::kBrandCode) + "-client"; }

// Every operation's failure value, for the states where there is nothing to act on.
void expectFailureValues(ZEF_MachineManager* manager) {
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 0);
  EXPECT_EQ(ZEF_Machine_recheck(manager), 0);
  EXPECT_EQ(ZEF_Machine_complete(manager), 0);
  ZEF_Machine_close(manager);
  int version = 77;
  ZEF_ApnRecord apn;
  apn.bytes.fill(0x33);
  EXPECT_FALSE(ZEF_Machine_getInfo(manager, &version, &apn).has_value());
  EXPECT_EQ(version, 77);
  EXPECT_EQ(apn, ZEF_ApnRecord{});  // zeroed even so
  EXPECT_EQ(ZEF_Machine_modelText(manager), "");
  EXPECT_EQ(ZEF_Machine_dateText(manager), "19700000");
  Package package;
  ZEF_UpdatePlan plan;
  EXPECT_EQ(ZEF_Machine_checkPackage(manager, &package, &plan), -1);
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package), -1);
  EXPECT_EQ(ZEF_Machine_writeApn(manager, ZEF_ApnRecord{}), 0);
}

TEST(ManagerSlot, EveryOperationFailsWithoutAManager) {
  expectFailureValues(nullptr);
  EXPECT_EQ(ZEF_Machine_open(nullptr, ZEF_MACHINE_HID, "path", {}, 0), 0);
}

TEST_F(Manager, EveryOperationFailsBeforeTheFirstOpen) { expectFailureValues(manager); }

TEST_F(Manager, AKindWithoutAFactoryLeavesNoMachineCurrent) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  manager->factories[ZEF_MACHINE_HID] = nullptr;
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "path", {}, 0), 0);
  // The disk machine was replaced by "no machine".
  expectFailureValues(manager);
}

TEST_F(Manager, UnknownKindChangesNothing) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  EXPECT_EQ(ZEF_Machine_open(manager, static_cast<ZEF_MachineKind>(7), "p", {}, 0), 0);
  EXPECT_EQ(ZEF_MachineManager_current(manager).get(), disk.get());
}

TEST_F(Manager, HidOfAnotherBrandIsRejectedButStaysCurrentAndConnected) {
  prepareHid = [](fake::Machine& h) { h.clientRecord = fake::clientWithText("XXXXother brand"); };
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "/dev/hidraw3", {}, 0), 0);
  ASSERT_TRUE(hid);
  EXPECT_EQ(hid->rejects, 1);
  EXPECT_EQ(hid->clientIdWrites, 0);
  EXPECT_EQ(ZEF_MachineManager_current(manager).get(), hid.get());
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 1);
}

TEST_F(Manager, HidThatFailsToOpenStaysCurrentNotConnected) {
  prepareHid = [](fake::Machine& h) { h.openSucceeds = false; };
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "/dev/hidraw3", {}, 0), 0);
  EXPECT_EQ(hid->rejects, 0);
  EXPECT_EQ(ZEF_MachineManager_current(manager).get(), hid.get());
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 0);
}

// One row of the table below: the client text on the device, whether the open succeeds and how
// many times the client id gets written.
struct ClientCase {
  const char* name;
  std::string text;  // empty: a blank (all 0xFF) client area
  int accepted;
  int clientIdWrites;
};

class DeviceCheck : public Manager, public testing::WithParamInterface<ClientCase> {};

TEST_P(DeviceCheck, DecidesByTheClientField) {
  const ClientCase& c = GetParam();
  auto prepare = [&c](fake::Machine& r) {
    if (!c.text.empty()) r.clientRecord = fake::clientWithText(c.text);
  };
  prepareHid = prepare;
  prepareDisk = prepare;
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), c.accepted);
  EXPECT_EQ(hid->clientIdWrites, c.clientIdWrites);
  EXPECT_EQ(hid->rejects, c.accepted ? 0 : 1);
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), c.accepted);
  EXPECT_EQ(disk->clientIdWrites, c.clientIdWrites);
}

// A blank area is accepted and gets the brand written; the other rows write nothing. The limit for
// spaces lies between 20 and 21. The names become part of the test names, so GoogleTest needs them
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceCheck,
    testing::Values(ClientCase{"blankGetsTheBrandWritten", "", 1, 1},
                    ClientCase{"ownBrand", brandClient(), 1, 0},
                    ClientCase{"twentyOneSpaces", std::string(21, ' ') + "x", 1, 0},
                    ClientCase{"twentySpaces", std::string(20, ' ') + "x", 0, 0},
                    ClientCase{"otherBrand", "ABCD", 0, 0},
                    // Zeros are not blank: only 0xFF is.
                    ClientCase{"zeros", std::string(4, '\0') + "z", 0, 0}),
    [](const testing::TestParamInfo<ClientCase>& info) { return info.param.name; });

TEST_F(Manager, DashcamHasNoClientFieldAndIsAccepted) {
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 1);
  prepareAit = [](fake::Machine& a) { a.openSucceeds = false; };
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 0);
  // The failed open still made it current and connected.
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 1);
}

TEST_F(Manager, NoDeviceCheckRefusesEveryDevice) {
  manager->deviceCheck = nullptr;
  prepareHid = [](fake::Machine& h) { h.clientRecord = fake::clientWithText(brandClient()); };
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 0);
  EXPECT_EQ(hid->rejects, 1);
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 0);
  EXPECT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/x", 0), 0);
}

TEST_F(Manager, MachinesReportIntoTheManagersSink) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0x31324C4A), 1);
  EXPECT_EQ(disk->sink, &manager->progress);
  EXPECT_EQ(manager->progress.owner, manager);
  EXPECT_EQ(disk->root, "/media/x");
  EXPECT_EQ(disk->diskCode, 0x31324C4Au);
}

TEST_F(Manager, DiskRecheckWhileTheJieliToolRunsDoesNotLook) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  disk->tool = true;
  disk->present = false;
  EXPECT_EQ(ZEF_Machine_recheck(manager), 1);
  EXPECT_EQ(disk->presenceChecks, 0);
  EXPECT_EQ(disk->state, -1);
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 1);
  disk->tool = false;
  EXPECT_EQ(ZEF_Machine_recheck(manager), 0);
  EXPECT_EQ(disk->presenceChecks, 1);
  ZEF_Machine_close(manager);
  EXPECT_EQ(disk->state, 0);
  EXPECT_EQ(ZEF_Machine_isConnected(manager), 0);
}

TEST_F(Manager, HidRecheckPingsAndCloseClosesTheDevice) {
  prepareHid = [](fake::Machine& h) { h.clientRecord = fake::clientWithText(brandClient()); };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  EXPECT_EQ(ZEF_Machine_recheck(manager), 1);
  EXPECT_EQ(ZEF_Machine_complete(manager), 1);
  ZEF_Machine_close(manager);
  EXPECT_FALSE(*hid->linkAlive);
  EXPECT_EQ(ZEF_Machine_recheck(manager), 0);
  EXPECT_EQ(ZEF_Machine_complete(manager), 0);
  EXPECT_EQ(hid->completes, 1);  // not even tried on a closed device
  EXPECT_EQ(ZEF_MachineManager_current(manager).get(), hid.get());
}

TEST_F(Manager, GetInfoByKind) {
  ZEF_ApnRecord stored;
  stored.bytes.fill(0x42);
  prepareDisk = [&stored](fake::Machine& d) {
    d.apnRecord = stored;
    d.settingsRecord.bytes[9] = 9;
  };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  int version = 0;
  ZEF_ApnRecord apn;
  auto block = ZEF_Machine_getInfo(manager, &version, &apn);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->bytes[9], 9);
  EXPECT_EQ(version, 5);
  EXPECT_EQ(apn, ZEF_ApnRecord{});  // the device does not keep one
  disk->infoRecord.setByte(Info::kKeepsApnAt, 1);
  ZEF_Machine_getInfo(manager, &version, &apn);
  EXPECT_EQ(apn, stored);

  prepareHid = [&stored](fake::Machine& h) {
    h.apnRecord = stored;
    h.version = -1;
    h.clientRecord = fake::clientWithText(brandClient());
  };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  EXPECT_TRUE(ZEF_Machine_getInfo(manager, &version, &apn).has_value());
  EXPECT_EQ(version, -1);
  EXPECT_EQ(apn, stored);

  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 1);
  EXPECT_FALSE(ZEF_Machine_getInfo(manager, &version, &apn).has_value());
}

TEST_F(Manager, ModelAndDateTexts) {
  prepareAit = [](fake::Machine& a) {
    a.infoRecord.setWord(Info::kModelCodeAt, 0x00315152);  // "RQ1" and a zero
    a.infoRecord.setWord(Info::kGpsStampAt, 1623715200);   // 15 June 2021
  };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 1);
  EXPECT_EQ(ZEF_Machine_modelText(manager), "RQ1");
  EXPECT_EQ(ZEF_Machine_dateText(manager), "20210615");
  ait->infoRecord.setWord(Info::kGpsStampAt, 0);
  EXPECT_EQ(ZEF_Machine_dateText(manager), "19700101");
}

TEST_F(Manager, WriteApnByKind) {
  ZEF_ApnRecord apn;
  apn.bytes[0] = 'x';
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  EXPECT_EQ(ZEF_Machine_writeApn(manager, apn), 1);
  EXPECT_EQ(disk->writtenApn, apn);
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  EXPECT_EQ(ZEF_Machine_writeApn(manager, apn), 1);
  EXPECT_EQ(hid->writtenApn, apn);
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 1);
  EXPECT_EQ(ZEF_Machine_writeApn(manager, apn), 0);
}

TEST_F(Manager, WritePackageGoesToTheCurrentMachine) {
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  disk->write = [](const ZEF_UpdatePlan&, const Package&) { return -4; };
  Package package;
  ZEF_UpdatePlan plan;
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package), -4);
  EXPECT_EQ(ZEF_Machine_writePackage(manager, nullptr, &package), -1);
}

// A machine marked gone (its removal was seen) gets nothing written: the
// write fails as with no machine, and the machine's writer is never called.
TEST_F(Manager, WritePackageRefusesAMachineMarkedGone) {
  Package package;
  ZEF_UpdatePlan plan;
  int writes = 0;
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  disk->write = [&writes](const ZEF_UpdatePlan&, const Package&) { return ++writes, 0; };
  ZEF_Machine_close(manager);
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package), -1);
  disk->state = -1;  // the Jieli tool has the drive: still there
  EXPECT_EQ(ZEF_Machine_writePackage(manager, &plan, &package), 0);
  EXPECT_EQ(writes, 1);
}

// The check receives the platform code of the machine's kind and layout:
// only HID devices need a boot, only dashcams a tool window.
TEST_F(Manager, CheckPackagePassesThePlatformCode) {
  Package package;  // no boot, no profile
  auto check = [this, &package] {
    ZEF_UpdatePlan plan;
    plan.writeBoot = plan.writeProgram = true;
    return ZEF_Machine_checkPackage(manager, &package, &plan);
  };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  EXPECT_EQ(check(), 64);
  hid->upper = true;
  EXPECT_EQ(check(), 64);
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  EXPECT_EQ(check(), 32);

  // A dashcam profile with an image: the tool window decides.
  ProgramEntry profile;
  profile.setWord(ProgramEntry::kPlatformAt, ZEF_Platform_code(ZEF_Platform::dashcam));
  profile.image.assign(16, 1);
  profile.setWord(ProgramEntry::kImageReadAt, 1);
  package.program.entries.push_back(profile);
  prepareAit = [](fake::Machine& a) { a.infoRecord.setPlatform(ZEF_Platform::dashcam); };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_AIT, {}, "/media/cam", 0), 1);
  bool windowOpen = false;
  manager->checkOps.toolWindowOpen = [&windowOpen] { return windowOpen; };
  EXPECT_EQ(check(), 512);
  windowOpen = true;
  EXPECT_EQ(check(), 0);
}

// A close from the window thread while a worker's transfer runs: the device
// link stays usable until that transfer returns; the next transfer fails and
// the write ends with its failure code. A replacing open meanwhile does not
// destroy the machine under the write either.
TEST_F(Manager, CloseDuringATransferLeavesTheDeviceUsableUntilItReturns) {
  prepareHid = [](fake::Machine& h) { h.clientRecord = fake::clientWithText(brandClient()); };
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_HID, "p", {}, 0), 1);
  std::weak_ptr<fake::Machine> writer = hid;

  // Gates, not std::latch: mingw's C++20 atomic wait loses wake-ups.
  testsupport::Gate inTransfer;
  testsupport::Gate closed;
  bool usableAfterClose = false;
  bool secondTransferRefused = false;
  hid->write = [&](const ZEF_UpdatePlan&, const Package&) {
    fake::Machine& self = *writer.lock();
    {
      auto link = self.link.lease();  // the transfer holds the link
      if (!link) return -7;
      inTransfer.open();
      closed.pass();
      usableAfterClose = *link->alive;
    }
    secondTransferRefused = self.link.lease() == nullptr;
    return secondTransferRefused ? -4 : 0;
  };

  int result = 1;
  Package package;
  ZEF_UpdatePlan plan;
  std::thread worker([&] { result = ZEF_Machine_writePackage(manager, &plan, &package); });
  inTransfer.pass();
  ZEF_Machine_close(manager);
  EXPECT_TRUE(*hid->linkAlive);  // still held by the transfer
  // Another device arrives and replaces the machine under the running write.
  ASSERT_EQ(ZEF_Machine_open(manager, ZEF_MACHINE_DISK, {}, "/media/x", 0), 1);
  hid.reset();
  EXPECT_FALSE(writer.expired());
  closed.open();
  worker.join();

  EXPECT_TRUE(usableAfterClose);
  EXPECT_TRUE(secondTransferRefused);
  EXPECT_EQ(result, -4);
  EXPECT_TRUE(writer.expired());  // released with the write's end
}

}  // namespace
