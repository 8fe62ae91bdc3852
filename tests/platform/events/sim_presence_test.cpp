// The simulators' own goings and comings as the window's event source
// reports them: a HID device that unplugs after its reports and is back
// after its replug time, one unplugged by hand, and a drive that is ejected.
#include "platform/events/sim_presence.h"

#include <array>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "machine/hid/hid_frame.h"
#include "platform/events/watch_ready.h"
#include "support/temp_dir.h"

namespace {

using Kind = ZEF_DeviceEvent::Kind;
using testsupport::TempDir;

// The events the source has once its descriptor is ready, waiting up to
// timeoutMs for it.
std::vector<ZEF_DeviceEvent> nextEvents(ZEF_SimDeviceEvents& source, int timeoutMs) {
  if (!testsupport::anyWatchReady(source, timeoutMs)) return {};
  return source.drain();
}

ZEF_DeviceEvent hidEvent(Kind kind, const std::string& path) {
  ZEF_DeviceEvent e;
  e.kind = kind;
  e.interfaceClass = ZEF_DEVICE_HID;
  e.path = path;
  e.vendorId = kHidVendorId;
  e.productId = kHidProductId;
  return e;
}

// One report from the host, as a link writes it.
bool send(ZEF_SimHidBackend& backend, const std::string& path) {
  std::unique_ptr<HidBackendLink> link = backend.open(path);
  if (!link) return false;
  std::array<std::uint8_t, kHidReportSize> report{};
  return link->write(report, 0) == static_cast<int>(kHidReportSize);
}

TEST(SimPresence, AHidDeviceGoesAfterItsReportsAndComesBackAfterItsReplugTime) {
  TempDir dir;
  const std::string text = "sim-hid:" + (dir / "img").string();
  auto backend = ZEF_Sim_openHid(text + ",capacity=4096,unplug-after=3,replug-after=100");
  ASSERT_TRUE(backend) << backend.error();
  std::shared_ptr<ZEF_SimDeviceEvents> events = ZEF_SimDeviceEvents_create();
  ZEF_SimPresence_report(**backend, events);

  EXPECT_TRUE(send(**backend, text));
  EXPECT_TRUE(send(**backend, text));
  EXPECT_TRUE(events->drain().empty());
  // The third report is its last: the removal comes with it, the list loses it.
  EXPECT_TRUE(send(**backend, text));
  EXPECT_EQ(events->drain(), std::vector{hidEvent(Kind::removal, text)});
  EXPECT_TRUE((*backend)->enumerate().empty());
  EXPECT_FALSE(send(**backend, text));

  // Plugged in again on its own: an arrival, listed, and its unplug is spent.
  EXPECT_EQ(nextEvents(*events, 10000), std::vector{hidEvent(Kind::arrival, text)});
  ASSERT_EQ((*backend)->enumerate().size(), 1u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(send(**backend, text));
  EXPECT_TRUE(events->drain().empty());
}

TEST(SimPresence, AnUnplugByHandIsReportedOnceAndAReplugBringsItBack) {
  ZEF_SimHidBackend backend;
  std::string error;
  std::shared_ptr<ZEF_SimHidDevice> device = ZEF_SimHidDevice::open({}, &error);
  ASSERT_NE(device, nullptr) << error;
  backend.add("sim-hid:hand", device);
  std::shared_ptr<ZEF_SimDeviceEvents> events = ZEF_SimDeviceEvents_create();
  ZEF_SimPresence_report(backend, events);

  device->unplug();
  device->unplug();
  EXPECT_EQ(events->drain(), std::vector{hidEvent(Kind::removal, "sim-hid:hand")});
  // Without replug-after it stays away until it is plugged in again.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(events->drain().empty());
  device->replug();
  EXPECT_EQ(events->drain(), std::vector{hidEvent(Kind::arrival, "sim-hid:hand")});
  EXPECT_TRUE(send(backend, "sim-hid:hand"));
}

TEST(SimPresence, AnEjectedDriveIsADiskRemoval) {
  TempDir dir;
  const std::string text = "sim-disk:" + (dir / "drive").string();
  auto backend = ZEF_Sim_openDisk(text);
  ASSERT_TRUE(backend) << backend.error();
  std::shared_ptr<ZEF_SimDeviceEvents> events = ZEF_SimDeviceEvents_create();
  ZEF_SimPresence_report(**backend, events);
  const std::vector<DriveBackendDrive> drives = (*backend)->list();
  ASSERT_EQ(drives.size(), 1u);

  EXPECT_TRUE((*backend)->eject(drives[0]));
  ZEF_DeviceEvent removal;
  removal.kind = Kind::removal;
  removal.interfaceClass = ZEF_DEVICE_DISK;
  removal.path = text;
  EXPECT_EQ(events->drain(), std::vector{removal});
  // A drive that is gone already goes no further.
  EXPECT_TRUE((*backend)->eject(drives[0]));
  EXPECT_TRUE(events->drain().empty());
}

}  // namespace
