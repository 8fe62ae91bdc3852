// The hidapi backend against an emulated hidraw node (0416:b500) whose other
// end is the simulator's device model, so enumeration, open, writes and
// reads all go through hidapi and the hidraw code path for real. Runs under
// umockdev-wrapper; without it the test skips.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, which defines the request macros it uses.
#include <linux/hidraw.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_match.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/sim/hid_sim_device.h"
#include "support/umockdev_hid.h"
#include "zef_common/mem.h"

namespace {

using testsupport::deviceDescription;
using testsupport::onIoctl;
using testsupport::Pump;

class HidapiBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::underUmockdev()) GTEST_SKIP() << "needs umockdev-wrapper";
    testbed_ = umockdev_testbed_new();
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, deviceDescription().c_str(), &error))
        << (error ? error->message : "");
    ioctl_ = umockdev_ioctl_base_new();
    g_signal_connect(ioctl_, "handle-ioctl", G_CALLBACK(onIoctl), nullptr);
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed_, "/dev/hidraw0", ioctl_, &error))
        << (error ? error->message : "");
    backend_ = ZEF_HidBackend_createHidapi();
    ASSERT_TRUE(backend_);
  }
  void TearDown() override {
    pump_.reset();
    if (ioctl_) g_object_unref(ioctl_);
    if (testbed_) g_object_unref(testbed_);
  }

  // Starts the device side with the given faults; the flash lives in memory.
  std::shared_ptr<ZEF_SimHidDevice> serve(ZEF_SimHidOptions options = {}) {
    options.image.clear();
    options.capacity = 0x10000;
    std::shared_ptr<ZEF_SimHidDevice> model = ZEF_SimHidDevice::open(options, nullptr);
    pump_ = std::make_unique<Pump>(umockdev_testbed_get_dev_fd(testbed_, "/dev/hidraw0"), model);
    return model;
  }

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* ioctl_ = nullptr;
  std::unique_ptr<HidBackend> backend_;
  std::unique_ptr<Pump> pump_;
};

TEST_F(HidapiBackend, EnumeratesTheNodeWithItsIds) {
  const std::vector<HidBackendDevice> devices = backend_->enumerate();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].path, "/dev/hidraw0");
  EXPECT_EQ(devices[0].vendorId, 0x0416);
  EXPECT_EQ(devices[0].productId, 0xB500);
  // The hidraw path carries no ids, so the scan goes by the reported ones.
  std::string opened;
  EXPECT_EQ(ZEF_Hid_scan(backend_.get(),
                         [&](const std::string& path) {
                           opened = path;
                           return 1;
                         }),
            1);
  EXPECT_EQ(opened, "/dev/hidraw0");
}

TEST_F(HidapiBackend, CommandsRoundTripThroughHidraw) {
  std::shared_ptr<ZEF_SimHidDevice> model = serve();
  auto device = ZEF_HidDevice_create(backend_.get());
  device->timeoutMs = 2000;
  ASSERT_EQ(ZEF_HidDevice_open(device.get(), "/dev/hidraw0"), 1);
  device->firmwareVersion = ZEF_HidDevice_version(device.get());
  EXPECT_EQ(device->firmwareVersion, 1046u);
  EXPECT_EQ(ZEF_HidDevice_capacity(device.get()), 0x10000u);

  // Every byte value, so nothing on the way may translate or swallow one.
  std::vector<std::uint8_t> data(0x1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  ASSERT_EQ(ZEF_HidDevice_writeMemory(device.get(), 0x2000, data.data(), 0x1000, 0, 0,
                                      ZEF_Mem_byteSum(data.data(), data.size())),
            ZEF_HID_OK);
  EXPECT_EQ(model->flashCopy(0x2000, data.size()), data);
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(ZEF_HidDevice_readMemory(device.get(), 0x2000, back.data(), 0x1000, 0), ZEF_HID_OK);
  EXPECT_EQ(back, data);
  EXPECT_EQ(ZEF_HidDevice_ping(device.get()), 1);
  ZEF_HidDevice_close(device.get());
  EXPECT_EQ(ZEF_HidDevice_ping(device.get()), 0);
}

TEST_F(HidapiBackend, SilentDeviceTimesOut) {
  ZEF_SimHidOptions options;
  options.stallAfter = 0;
  serve(options);
  auto device = ZEF_HidDevice_create(backend_.get());
  device->timeoutMs = 50;
  ASSERT_EQ(ZEF_HidDevice_open(device.get(), "/dev/hidraw0"), 1);
  EXPECT_EQ(ZEF_HidDevice_version(device.get()), 0u);
}

// Nobody drains the node, so the system's buffer fills and a write blocks:
// the link gives up within its limit and then fails every transfer at once.
TEST_F(HidapiBackend, BlockedWriteFailsWithinTheLimit) {
  auto device = ZEF_HidDevice_create(backend_.get());
  device->timeoutMs = 50;
  ASSERT_EQ(ZEF_HidDevice_open(device.get(), "/dev/hidraw0"), 1);
  const std::vector<std::uint8_t> payload(64, 0x42);
  int sent = 0;
  while (sent < 100000 && ZEF_HidDevice_send(device.get(), payload.data(), 64, nullptr)) ++sent;
  EXPECT_LT(sent, 100000);
  EXPECT_EQ(ZEF_HidDevice_send(device.get(), payload.data(), 64, nullptr), 0);
  std::uint8_t in[64];
  EXPECT_EQ(ZEF_HidDevice_receive(device.get(), in, sizeof in, nullptr), 0);
  ZEF_HidDevice_close(device.get());
}

TEST_F(HidapiBackend, MissingPathDoesNotOpen) {
  auto device = ZEF_HidDevice_create(backend_.get());
  EXPECT_EQ(ZEF_HidDevice_open(device.get(), "/dev/hidraw7"), 0);
  EXPECT_EQ(ZEF_HidDevice_isOpen(device.get()), 0);
}

}  // namespace
