// Unmount and eject through udisks2, against the stand-in of
// tools/udisks2_mock.py on a private bus: which objects are asked to do
// what, and the failure a refusal or a missing service gives.
#include "platform/eject/udisks_eject.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/env_override.h"
#include "support/udisks_mock.h"

namespace {

using testsupport::UdisksMock;
using Calls = std::vector<std::string>;

const char* const kFilesystem = "org.freedesktop.UDisks2.Filesystem";
const char* const kDrive = "org.freedesktop.UDisks2.Drive";

// One mock serves the whole suite: it is started once, reset before each test and deleted at the
// end, so no test may rely on calls or refusals left by another.
class UdisksEject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef TARNLO_DBUSMOCK_PYTHON
    // Without the macro mock_ stays null, which SetUp turns into a skip of each fixture test.
    mock_ = new UdisksMock();
#endif
  }
  static void TearDownTestSuite() {
    delete mock_;
    mock_ = nullptr;
  }
  void SetUp() override {
    if (mock_ == nullptr) GTEST_SKIP() << "python3-dbusmock was not found at configure time";
    ASSERT_TRUE(mock_->ok()) << "the private bus or the udisks2 stand-in did not start:\n"
                             << mock_->log();
    ASSERT_TRUE(mock_->reset());
    options_.busAddress = mock_->address();
  }

  // Every object's calls, named by the object, where there were any.
  static std::map<std::string, Calls> allCalls() {
    std::map<std::string, Calls> out;
    for (const char* name :
         {"drives/JL_STICK", "drives/OTHER", "block_devices/sdb", "block_devices/sdb1",
          "block_devices/sdb2", "block_devices/sdc1", "block_devices/loop0"}) {
      Calls calls = mock_->calls(UdisksMock::object(name));
      // Silent objects are left out, so comparing the whole map also proves that no other object
      // in the list was called.
      if (!calls.empty()) out[name] = calls;
    }
    return out;
  }

  static UdisksMock* mock_;
  ZEF_UdisksOptions options_;
};
UdisksMock* UdisksEject::mock_ = nullptr;

TEST_F(UdisksEject, UnmountsTheDrivesMountedFileSystemsThenEjectsIt) {
  // Named by its partition or by the disk itself: the same drive.
  for (const char* device : {"/dev/sdb1", "/dev/sdb"}) {
    SCOPED_TRACE(device);
    // SetUp's reset covers only the first pass; without this one the calls made for /dev/sdb1
    // would still be counted in the /dev/sdb pass.
    ASSERT_TRUE(mock_->reset());
    const ZEF_Result<int> result = ZEF_Udisks_eject(device, options_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, 1);
    // Not the unmounted sdb2, not the other drive, no power-off.
    const std::map<std::string, Calls> expected = {{"block_devices/sdb1", {"Unmount"}},
                                                   {"drives/JL_STICK", {"Eject"}}};
    EXPECT_EQ(allCalls(), expected);
  }
}

TEST_F(UdisksEject, RefusalsAndUnknownDevicesGiveTheReasonAndGoNoFurther) {
  struct Case {
    const char* what;
    const char* device;
    const char* refusedObject;  // null: nothing refuses
    const char* refusedInterface;
    const char* refusedMethod;
    const char* error;
    std::string reason;
    // A refused call is still recorded: a refused Unmount shows here, and the missing Eject proves
    // that the sequence stopped.
    std::map<std::string, Calls> calls;
  };
  // The cases stop at successive points: at the unmount, at the eject after a successful unmount,
  // and, for the last two, before any call. /dev/loop0 is mounted, yet it must not be unmounted
  // when there is no drive to eject.
  const Case cases[] = {
      {"the unmount is not allowed",
       "/dev/sdb1",
       "block_devices/sdb1",
       kFilesystem,
       "Unmount",
       "org.freedesktop.DBus.Error.AccessDenied",
       "udisks2 refused to unmount /media/u/JL STICK: org.freedesktop.DBus.Error.AccessDenied: "
       "Not authorized to perform operation",
       {{"block_devices/sdb1", {"Unmount"}}}},
      {"the eject is not allowed",
       "/dev/sdb1",
       "drives/JL_STICK",
       kDrive,
       "Eject",
       "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
       "udisks2 refused to eject /dev/sdb1: org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain: "
       "Not authorized to perform operation",
       {{"block_devices/sdb1", {"Unmount"}}, {"drives/JL_STICK", {"Eject"}}}},
      {"a device udisks2 does not have",
       "/dev/sdz",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "udisks2 does not know /dev/sdz",
       {}},
      {"a mounted block device with no drive",
       "/dev/loop0",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "udisks2 has no drive behind /dev/loop0",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This must also lift the previous case's refusal: the second case needs sdb1 to unmount
    // before its Eject is refused.
    ASSERT_TRUE(mock_->reset());
    if (c.refusedObject) {
      ASSERT_TRUE(mock_->refuse(UdisksMock::object(c.refusedObject), c.refusedInterface,
                                c.refusedMethod, c.error));
    }
    const ZEF_Result<int> result = ZEF_Udisks_eject(c.device, options_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.reason);
    EXPECT_EQ(allCalls(), c.calls);
  }
}

TEST_F(UdisksEject, TheSystemBusIsTheOneTheEnvironmentNames) {
  // No options are passed below, so this variable is the only link to the mock; if it were
  // ignored, the mock would record no Eject.
  testsupport::EnvOverride bus("DBUS_SYSTEM_BUS_ADDRESS", mock_->address());
  const ZEF_Result<int> result = ZEF_Udisks_eject("/dev/sdb1");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(mock_->calls(UdisksMock::object("drives/JL_STICK")), Calls{"Eject"});
}

// Not a fixture test, so it runs even where the shared mock is absent and the others skip.
TEST(UdisksEjectWithoutService, NoUdisks2OrNoBusIsAClearFailure) {
  // A working bus without udisks2 on it: connecting succeeds and the request fails with
  // ServiceUnknown.
  UdisksMock empty(false);
  ASSERT_TRUE(empty.ok());
  ZEF_Result<int> result = ZEF_Udisks_eject("/dev/sdb1", {empty.address()});
  ASSERT_FALSE(result);
  // rfind from position 0 returns 0 only if the text starts with this prefix, which leaves the
  // bus's own wording after it open.
  EXPECT_EQ(result.error().rfind("udisks2 cannot be asked for its drives: "
                                 "org.freedesktop.DBus.Error.ServiceUnknown",
                                 0),
            0u)
      << result.error();

  // Here the connection itself fails, so the message blames the bus and not udisks2.
  result = ZEF_Udisks_eject("/dev/sdb1", {"unix:path=/nonexistent/tarnlo-bus"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("the system bus cannot be reached: ", 0), 0u) << result.error();
}

}  // namespace
