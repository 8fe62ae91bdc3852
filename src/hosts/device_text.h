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

#include <optional>
#include <string_view>

#include "hosts/device_spec.h"
#include "machine/machine.h"
#include "zef_common/result.h"

struct ZEF_MachineManager;

// The machine kind a device text's kind opens.
ZEF_MachineKind ZEF_DeviceSpec_machineKind(ZEF_DeviceSpecKind kind);

// The kind a text names by its form alone (its options are not read); none
// when it names none.
std::optional<ZEF_DeviceSpecKind> ZEF_DeviceSpec_kindOf(std::string_view text);
// A one-line reason instead when the text names no device kind or its
// options are invalid.
ZEF_Result<ZEF_DeviceSpec> ZEF_DeviceSpec_parse(std::string_view text);

// Installs into the manager the machine kind the device needs and opens the
// device as its current machine. found is false, with the reason in error,
// when no device could be opened (also for a null manager: none could be made).
[[nodiscard]] ZEF_DeviceConnection ZEF_DeviceSpec_connect(const ZEF_DeviceSpec& device,
                                                          ZEF_MachineManager* manager);

// The backends that reach exactly the device a text names, without opening
// it: the HID backend lists only that interface ("hid" all of ours), the
// drive backend only that drive. The desktop program scans them as it would
// scan the real ones, so the device comes up through its usual start-up.
ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_backends(const ZEF_DeviceSpec& device);
// Backends that list the same device for a look that changes nothing (scan):
// a simulated device's image, folder and log are neither made nor opened,
// and nothing is opened through them.
ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_listing(const ZEF_DeviceSpec& device);
