// The simulated event source for tests and demos: inject() queues an event
// and makes the source's one descriptor (an eventfd) readable, so the GUI's
// notifier and drain() run exactly as with the udev source. inject() may be
// called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "machine/device_events.h"

class ZEF_SimDeviceEvents : public ZEF_DeviceEventSource {
 public:
  ~ZEF_SimDeviceEvents() override;
  ZEF_SimDeviceEvents(const ZEF_SimDeviceEvents&) = delete;
  ZEF_SimDeviceEvents& operator=(const ZEF_SimDeviceEvents&) = delete;

  std::vector<ZEF_EventWatch> watches() override;
  std::vector<ZEF_DeviceEvent> drain() override;
  void inject(ZEF_DeviceEvent event);

 private:
  explicit ZEF_SimDeviceEvents(int fd) : fd_(fd) {}
  friend std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create();

  const int fd_;
  std::mutex lock_;
  std::vector<ZEF_DeviceEvent> pending_;
};

// Null when no eventfd can be made.
std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create();
