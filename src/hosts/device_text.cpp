#include "hosts/device_text.h"

#include <string>
#include <vector>

#include "hosts/device_kinds.h"

ZEF_MachineKind ZEF_DeviceSpec_machineKind(ZEF_DeviceSpecKind kind) {
  switch (kind) {
    case ZEF_DeviceSpecKind::hidFirst:
    case ZEF_DeviceSpecKind::hidPath:
    case ZEF_DeviceSpecKind::simHid:
      return ZEF_MACHINE_HID;
    case ZEF_DeviceSpecKind::disk:
    case ZEF_DeviceSpecKind::simDisk:
      return ZEF_MACHINE_DISK;
    case ZEF_DeviceSpecKind::ait:
      return ZEF_MACHINE_AIT;
  }
  return ZEF_MACHINE_HID;
}

std::optional<ZEF_DeviceSpecKind> ZEF_DeviceSpec_kindOf(std::string_view text) {
  for (const ZEF_HostKind* record : ZEF_Host_kinds()) {
    if (std::optional<ZEF_DeviceSpecKind> kind = record->names(text)) return kind;
  }
  return std::nullopt;
}

ZEF_Result<ZEF_DeviceSpec> ZEF_DeviceSpec_parse(std::string_view text) {
  for (const ZEF_HostKind* record : ZEF_Host_kinds()) {
    if (std::optional<ZEF_DeviceSpecKind> kind = record->names(text)) {
      return record->parse(*kind, text);
    }
  }
  // "(hid, hid:PATH, …, sim-disk:FOLDER or ait:FOLDER)": every kind's texts.
  std::vector<std::string_view> usage;
  for (const ZEF_HostKind* record : ZEF_Host_kinds()) {
    usage.insert(usage.end(), record->usage.begin(), record->usage.end());
  }
  std::string known;
  for (std::size_t i = 0; i < usage.size(); ++i) {
    if (i > 0) known += i + 1 == usage.size() ? " or " : ", ";
    known += usage[i];
  }
  return ZEF_Failure{"unknown device '" + std::string(text) + "' (" + known + ")"};
}

ZEF_DeviceConnection ZEF_DeviceSpec_connect(const ZEF_DeviceSpec& device,
                                            ZEF_MachineManager* manager) {
  return ZEF_Host_kind(ZEF_DeviceSpec_machineKind(device.kind))->connect(device, manager);
}

ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_backends(const ZEF_DeviceSpec& device) {
  return ZEF_Host_kind(ZEF_DeviceSpec_machineKind(device.kind))->backends(device);
}

ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_listing(const ZEF_DeviceSpec& device) {
  return ZEF_Host_kind(ZEF_DeviceSpec_machineKind(device.kind))->listing(device);
}
