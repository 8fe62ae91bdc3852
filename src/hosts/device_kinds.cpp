#include "hosts/device_kinds.h"

#include "machine/machine_manager.h"

const std::array<const ZEF_HostKind*, kZEF_MachineKinds>& ZEF_Host_kinds() {
  static const std::array<const ZEF_HostKind*, kZEF_MachineKinds> kinds = {
      &kZEF_HostHidKind, &kZEF_HostDiskKind, &kZEF_HostAitKind};
  return kinds;
}

const ZEF_HostKind* ZEF_Host_kind(ZEF_MachineKind kind) {
  for (const ZEF_HostKind* record : ZEF_Host_kinds()) {
    if (record->kind == kind) return record;
  }
  return nullptr;
}

void ZEF_Host_installKinds(ZEF_MachineManager& manager, const ZEF_HostBackends& backends) {
  for (const ZEF_HostKind* record : ZEF_Host_kinds()) record->install(manager, backends);
}

namespace zef::hosts {

void finishConnection(ZEF_DeviceConnection& connection, const ZEF_DeviceSpec& device,
                      const ZEF_MachineManager* manager, const std::string& refusal) {
  if (connection.found) return;
  if (!refusal.empty()) {
    connection.inUse = true;
    connection.error = refusal;
  } else if (ZEF_Machine_lostWhileRead(manager) != 0) {
    connection.lostWhileRead = true;
    connection.error = "the device " + device.text +
                       " stopped answering while its information was read (unplugged or stalled)";
  } else {
    connection.error = "cannot open the device " + device.text;
  }
}

}  // namespace zef::hosts
