#include "platform/events/sim_device_events.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

ZEF_SimDeviceEvents::~ZEF_SimDeviceEvents() { ::close(static_cast<int>(signal_)); }

std::vector<ZEF_EventWatch> ZEF_SimDeviceEvents::watches() {
  return {{static_cast<int>(signal_), false}};
}

std::vector<ZEF_DeviceEvent> ZEF_SimDeviceEvents::drain() {
  std::lock_guard<std::mutex> guard(lock_);
  // Reading zeroes the counter (the fd is non-blocking): not readable again
  // until the next inject. Events and counter change under the one lock.
  std::uint64_t count = 0;
  (void)!::read(static_cast<int>(signal_), &count, sizeof count);
  std::vector<ZEF_DeviceEvent> out;
  out.swap(pending_);
  return out;
}

void ZEF_SimDeviceEvents::inject(ZEF_DeviceEvent event) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_.push_back(std::move(event));
  const std::uint64_t one = 1;
  (void)!::write(static_cast<int>(signal_), &one, sizeof one);
}

std::unique_ptr<ZEF_SimDeviceEvents> ZEF_SimDeviceEvents_create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  return std::unique_ptr<ZEF_SimDeviceEvents>(new ZEF_SimDeviceEvents(fd));
}
