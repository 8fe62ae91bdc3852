// The simulated event source as the GUI sees it: through poll() on the
// descriptors it names, then drain().
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "platform/events/event_print.h"
#include "platform/events/sim_device_events.h"

namespace {

using Kind = ZEF_DeviceEvent::Kind;

// Which watches poll() reports ready within `timeoutMs`, each asked for
// what the header says: POLLPRI for a priority watch, POLLIN otherwise.
bool anyReady(ZEF_DeviceEventSource& source, int timeoutMs) {
  std::vector<pollfd> fds;
  for (const ZEF_EventWatch& w : source.watches()) {
    fds.push_back({w.fd, static_cast<short>(w.priority ? POLLPRI : POLLIN), 0});
  }
  return ::poll(fds.data(), fds.size(), timeoutMs) > 0;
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
