// The simulated event source as the GUI sees it: through a wait on the
// watches it names (descriptors, or handles on Windows), then drain().
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/events/event_print.h"
#include "platform/events/sim_device_events.h"
#include "platform/events/watch_ready.h"

namespace {

using Kind = ZEF_DeviceEvent::Kind;

bool anyReady(ZEF_DeviceEventSource& source, int timeoutMs) {
  return testsupport::anyWatchReady(source, timeoutMs);
}

TEST(SimDeviceEvents, InjectedEventsArriveInOrderAndTheWatchCalmsDown) {
  auto source = ZEF_SimDeviceEvents_create();
  ASSERT_TRUE(source);
  ASSERT_EQ(source->watches().size(), 1u);
  EXPECT_FALSE(source->watches()[0].priority);
  EXPECT_FALSE(anyReady(*source, 0));
  EXPECT_TRUE(source->drain().empty());

  const std::vector<ZEF_DeviceEvent> sent = {
      {Kind::arrival, ZEF_DEVICE_HID, "/dev/hidraw3", 0x0416, 0xB500},
      {Kind::removal, ZEF_DEVICE_DISK, "/dev/sdb", 0, 0},
      {Kind::arrival, 7, "outside the table", 0, 0},
  };
  // From another thread, as a test driver or demo would.
  std::thread([&] {
    for (const ZEF_DeviceEvent& e : sent) source->inject(e);
  }).join();
  ASSERT_TRUE(anyReady(*source, 1000));
  EXPECT_EQ(source->drain(), sent);
  EXPECT_FALSE(anyReady(*source, 0));  // drained: the notifier stays quiet
  EXPECT_TRUE(source->drain().empty());

  source->inject(sent[1]);
  ASSERT_TRUE(anyReady(*source, 1000));
  EXPECT_EQ(source->drain(), std::vector<ZEF_DeviceEvent>{sent[1]});
}

TEST(SimDeviceEvents, DescribeNamesKindClassPathAndIds) {
  EXPECT_EQ(
      ZEF_DeviceEvent_describe({Kind::arrival, ZEF_DEVICE_HID, "/dev/hidraw0", 0x0416, 0xB500}),
      "arrival HID /dev/hidraw0 0416:b500");
  EXPECT_EQ(ZEF_DeviceEvent_describe({Kind::removal, ZEF_DEVICE_DISK, "/dev/sdb", 0, 0}),
            "removal disk /dev/sdb");
  EXPECT_EQ(ZEF_DeviceEvent_describe({Kind::arrival, 9, "x", 0, 0}), "arrival class 9 x");
}

}  // namespace
