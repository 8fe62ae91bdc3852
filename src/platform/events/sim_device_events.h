// The simulated event source for tests and demos: inject() queues an event
// and makes the source's one watch ready (an eventfd readable on Linux, an
// event object set on Windows), so the GUI's notifier and drain() run
// exactly as with the system's source. inject() may be called from any
// thread.
#pragma once

#include <cstdint>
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
  // An eventfd on Linux, an event object's HANDLE on Windows.
  explicit ZEF_SimDeviceEvents(std::intptr_t signal) : signal_(signal) {}
  friend std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create();

  const std::intptr_t signal_;
  std::mutex lock_;
  std::vector<ZEF_DeviceEvent> pending_;
};

// Null when no eventfd (event object) can be made.
std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create();
