// The device texts of both front ends (tarnlo-cli's and tarnlo's --device):
// which device a command talks to, and opening it as the machine manager's
// current machine. "hid" is the first connected HID device of this program,
// "hid:PATH" one HID interface by its path, and "sim-hid:IMAGE[,…]" a
// simulated HID device over an image file. "disk:MOUNTPOINT" is a disk
// device's drive where the system mounted it, and "sim-disk:FOLDER[,…]" a
// simulated disk device over a folder. "ait:FOLDER" is a folder taken as a
// dashcam's drive (its "info.bin" in the root). Each device kind's record
// (hosts/device_kinds.h) reads its own texts and reaches its devices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/disk/drive_backend.h"
#include "machine/hid/hid_backend.h"
#include "machine/device_events.h"
#include "machine/machine.h"
#include "zef_common/result.h"

struct ZEF_MachineManager;

enum class ZEF_DeviceSpecKind {
  hidFirst,  // "hid"
  hidPath,   // "hid:PATH"
  simHid,    // "sim-hid:IMAGE[,options]"
  disk,      // "disk:MOUNTPOINT"
  simDisk,   // "sim-disk:FOLDER[,options]"
  ait,       // "ait:FOLDER"
};

struct ZEF_DeviceSpec {
  ZEF_DeviceSpecKind kind = ZEF_DeviceSpecKind::hidFirst;
  // hid:PATH: the interface path; disk:MOUNTPOINT: the mount point; ait:FOLDER: the folder
  std::string path;
  std::string text;  // the argument as given
};

// The machine kind a device text's kind opens.
ZEF_MachineKind ZEF_DeviceSpec_machineKind(ZEF_DeviceSpecKind kind);

// The kind a text names by its form alone (its options are not read); none
// when it names none.
std::optional<ZEF_DeviceSpecKind> ZEF_DeviceSpec_kindOf(std::string_view text);
// A one-line reason instead when the text names no device kind or its
// options are invalid.
ZEF_Result<ZEF_DeviceSpec> ZEF_DeviceSpec_parse(std::string_view text);

// A device opened through the manager.
struct ZEF_DeviceConnection {
  bool found = false;     // a device was there and is now the connected machine
  bool accepted = false;  // the device check accepted it
  // The backend the machine's links come from; held for the command's run.
  std::shared_ptr<HidBackend> hidBackend;
  // The same for a disk device's drive list.
  std::shared_ptr<DriveBackend> driveBackend;
  // Why no device could be opened when found is false.
  std::string error;
  // Another Tarnlo holds the device: nothing was sent to it, and error says
  // "the device is in use by another Tarnlo (process N)".
  bool inUse = false;
  // The device was there but stopped answering while its information was
  // read (unplugged or stalled): found is false, and the machine is current
  // and marked so (ZEF_Machine_lostWhileRead), which fails an Update job.
  bool lostWhileRead = false;
};

// Installs into the manager the machine kind the device needs and opens the
// device as its current machine. found is false, with the reason in error,
// when no device could be opened (also for a null manager: none could be made).
[[nodiscard]] ZEF_DeviceConnection ZEF_DeviceSpec_connect(const ZEF_DeviceSpec& device,
                                                          ZEF_MachineManager* manager);

// The backends that reach exactly the device a text names, without opening
// it: the HID backend lists only that interface ("hid" all of ours), the
// drive backend only that drive. The desktop program scans them as it would
// scan the real ones, so the device comes up through its usual start-up.
struct ZEF_DeviceBackends {
  std::shared_ptr<HidBackend> hid;      // null for a disk device
  std::shared_ptr<DriveBackend> drive;  // null for a HID device
  bool simulated = false;
  // A simulator's own arrivals and removals, as the system's events would
  // tell them (a HID device's unplug-after and replug-after, a disk
  // device's eject); null for a real device and a dashcam folder.
  std::shared_ptr<ZEF_DeviceEventSource> events;
};
ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_backends(const ZEF_DeviceSpec& device);
