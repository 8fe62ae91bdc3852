// What the operating system gives the hosts: the real device backends, the
// device events, and the vendor tool's windows. One file per platform
// implements these (system_backends_linux.cpp, system_backends_win32.cpp),
// and CMake builds the one of the platform it builds for: the core never
// asks which platform it runs on. The simulators' events are the same
// everywhere (simulator_events.cpp).
#pragma once

#include <filesystem>
#include <memory>

#include "machine/ait/tool_window.h"
#include "machine/device_events.h"
#include "machine/disk/drive_backend.h"
#include "machine/hid/hid_backend.h"
#include "zef_common/result.h"

struct ZEF_AppConfig;
class ZEF_SimHidBackend;
class ZEF_SimDriveBackend;

// The system's HID devices of any program, or why they cannot be listed.
ZEF_Result<std::shared_ptr<HidBackend>> ZEF_Host_systemHid();
// The system's removable drives, or why they cannot be listed.
ZEF_Result<std::shared_ptr<DriveBackend>> ZEF_Host_systemDrives();
// Arrivals and removals of the system's devices; null when none can be followed.
std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_systemEvents();
// What a simulator tells of its own going and coming back (a HID device's
// unplug and replug, a drive's eject), as the system's events tell a real
// device's; null when no such source can be made.
std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_simulatorEvents(ZEF_SimHidBackend& backend);
std::shared_ptr<ZEF_DeviceEventSource> ZEF_Host_simulatorEvents(ZEF_SimDriveBackend& backend);
// The desktop program's backends that follow the real devices, where the
// config has none yet; what cannot be had stays null, with a log line.
void ZEF_Host_realDevices(ZEF_AppConfig& config);

// The dashcam tool's windows on this platform.
std::shared_ptr<ZEF_ToolWindows> ZEF_Host_toolWindows();
// The program through which they are reached (on Linux the Win32 helper run
// under Wine); empty where they are reached in-process.
std::filesystem::path ZEF_Host_toolWindowHelper();
// The vendor tools (Windows programs) run under Wine in the program's own
// prefix (Linux), or natively (Windows).
bool ZEF_Host_toolsRunUnderWine();
