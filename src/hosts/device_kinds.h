// The device kinds as the hosts wire them: one record per kind, in the order
// its device texts are tried. A record says how the kind's machines are made
// over a host's backends (the kind's own register function: factory and
// layout), which device texts name one of its devices, what reaches the
// device such a text names (the system's devices, or the kind's simulator)
// and how it is opened. What a machine locks while it is used is the
// machine's own answer (zef::machine::Machine::lockTargetFor), over the
// backend its record hands it. A new kind is its folder under machine/, a
// record file here and one line in ZEF_Host_kinds.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "hosts/device_spec.h"
#include "machine/disk/drive_backend.h"
#include "machine/hid/hid_backend.h"
#include "machine/machine.h"
#include "zef_common/result.h"

class ZEF_Clock;
struct ZEF_MachineManager;

// What a host's machines are made over.
struct ZEF_HostBackends {
  std::shared_ptr<HidBackend> hid;
  std::shared_ptr<DriveBackend> drives;
  int hidTimeoutMs = kHidDefaultTimeoutMs;
  ZEF_Clock* diskClock = nullptr;  // the disk re-check's wait; null: the steady clock
};

struct ZEF_HostKind {
  ZEF_MachineKind kind;
  // The kind's device texts as a refused text's reason lists them.
  std::span<const std::string_view> usage;
  // Registers the kind with the manager over the backends.
  void (*install)(ZEF_MachineManager& manager, const ZEF_HostBackends& backends);
  // Which of the kind's texts this is by its form; none when it is another kind's.
  std::optional<ZEF_DeviceSpecKind> (*names)(std::string_view text);
  // The text read whole (its path, the simulator's options).
  ZEF_Result<ZEF_DeviceSpec> (*parse)(ZEF_DeviceSpecKind kind, std::string_view text);
  // The backends that reach exactly the device the text names.
  ZEF_Result<ZEF_DeviceBackends> (*backends)(const ZEF_DeviceSpec& device);
  // The same for a look at the device that changes nothing: a simulator's
  // image, folder and log are neither made nor opened.
  ZEF_Result<ZEF_DeviceBackends> (*listing)(const ZEF_DeviceSpec& device);
  // Installs the kind into the manager and opens the device as its current machine.
  ZEF_DeviceConnection (*connect)(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager);
};

// Each kind's record, in its own file.
extern const ZEF_HostKind kZEF_HostHidKind;
extern const ZEF_HostKind kZEF_HostDiskKind;
extern const ZEF_HostKind kZEF_HostAitKind;

// Every kind the hosts drive, in the order their device texts are tried.
const std::array<const ZEF_HostKind*, kZEF_MachineKinds>& ZEF_Host_kinds();
// The record of a kind; null for a number that is no kind.
const ZEF_HostKind* ZEF_Host_kind(ZEF_MachineKind kind);
// Registers every kind with the manager over the backends.
void ZEF_Host_installKinds(ZEF_MachineManager& manager, const ZEF_HostBackends& backends);

// What a device text's kind needs besides the text itself; shared by the records.
namespace zef::hosts {

// Why a device that was looked for is not connected now.
void finishConnection(ZEF_DeviceConnection& connection, const ZEF_DeviceSpec& device,
                      const ZEF_MachineManager* manager, const std::string& refusal);

}  // namespace zef::hosts
