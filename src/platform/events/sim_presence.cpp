#include "platform/events/sim_presence.h"

#include <string>
#include <utility>

#include "platform/sim/disk_sim_options.h"

namespace {

ZEF_DeviceEvent::Kind kindOf(bool present) {
  return present ? ZEF_DeviceEvent::Kind::arrival : ZEF_DeviceEvent::Kind::removal;
}

}  // namespace

void ZEF_SimPresence_report(ZEF_SimHidBackend& backend,
                            std::shared_ptr<ZEF_SimDeviceEvents> events) {
  if (!events) return;
  backend.setPresenceHandler(
      [sink = std::move(events)](const HidBackendDevice& device, bool present) {
        ZEF_DeviceEvent event;
        event.kind = kindOf(present);
        event.interfaceClass = ZEF_DEVICE_HID;
        event.path = device.path;
        event.vendorId = device.vendorId;
        event.productId = device.productId;
        sink->inject(std::move(event));
      });
}

void ZEF_SimPresence_report(ZEF_SimDriveBackend& backend,
                            std::shared_ptr<ZEF_SimDeviceEvents> events) {
  if (!events) return;
  backend.setPresenceHandler(
      [sink = std::move(events)](const std::filesystem::path& root, bool present) {
        ZEF_DeviceEvent event;
        event.kind = kindOf(present);
        // A drive comes as a volume (the window scans) and goes as a disk (it re-checks).
        event.interfaceClass = present ? ZEF_DEVICE_VOLUME : ZEF_DEVICE_DISK;
        event.path = std::string(kSimDiskPrefix) + root.string();
        sink->inject(std::move(event));
      });
}
