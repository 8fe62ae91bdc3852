#include <windows.h>

#include "platform/events/sim_device_events.h"

namespace {

HANDLE eventOf(std::intptr_t signal) { return reinterpret_cast<HANDLE>(signal); }

}  // namespace

ZEF_SimDeviceEvents::~ZEF_SimDeviceEvents() { CloseHandle(eventOf(signal_)); }

std::vector<ZEF_EventWatch> ZEF_SimDeviceEvents::watches() {
  ZEF_EventWatch watch;
  watch.handle = signal_;
  return {watch};
}

std::vector<ZEF_DeviceEvent> ZEF_SimDeviceEvents::drain() {
  std::lock_guard<std::mutex> guard(lock_);
  // Manual reset: set from the first inject until drained, events and state
  // changed under the one lock.
  ResetEvent(eventOf(signal_));
  std::vector<ZEF_DeviceEvent> out;
  out.swap(pending_);
  return out;
}

void ZEF_SimDeviceEvents::inject(ZEF_DeviceEvent event) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_.push_back(std::move(event));
  SetEvent(eventOf(signal_));
}

std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return nullptr;
  return std::unique_ptr<ZEF_SimDeviceEvents>(
      new ZEF_SimDeviceEvents(reinterpret_cast<std::intptr_t>(event)));
}
