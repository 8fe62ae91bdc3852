// What the simulators tell of their own going and coming back, as the
// system's events tell a real device's: the same on every platform.
#include "hosts/system_backends.h"
#include "platform/events/sim_presence.h"

namespace {

template <class Backend>
std::shared_ptr<ZEF_DeviceEventSource> simulated(Backend& backend) {
  std::shared_ptr<ZEF_SimDeviceEvents> events = ZEF_SimDeviceEvents_create();
  ZEF_SimPresence_report(backend, events);
  return events;
}

}  // namespace

std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_simulatorEvents(ZEF_SimHidBackend& backend) {
  return simulated(backend);
}

std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_simulatorEvents(ZEF_SimDriveBackend& backend) {
  return simulated(backend);
}
