// The desktop program tarnlo as a host: its command line (--device,
// --package, --help, --version) and what it is wired over: the machine
// kinds, the real devices of this platform or the one device a --device
// text names, and the dashcam tool's start-up and exit steps. gui/program
// runs it with the Qt shell; a Windows program runs it with its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_main.h"
#include "hosts/device_text.h"

struct ZEF_MachineManager;

// The command line of tarnlo.
struct ZEF_AppArgs {
  bool help = false;
  bool version = false;
  std::optional<ZEF_DeviceSpec> device;
  // Chosen at start as if picked with Open (--package FILE, or the one
  // argument that is not an option, as a file manager passes it).
  std::optional<std::filesystem::path> package;
  std::string error;  // why the command line is refused; empty when it is fine
};
ZEF_AppArgs ZEF_App_parseArgs(const std::vector<std::string>& args);
// "Usage: tarnlo [--device DEV]…" with the device texts.
std::string ZEF_App_usage(std::string_view program);
// "tarnlo 2.0.15", then the copyright and licence lines.
std::string ZEF_App_versionText(std::string_view program);

// Every device kind registered with the manager over the config's backends
// and options: what a desktop program gives ZEF_AppConfig::installMachines.
void ZEF_Host_installMachines(ZEF_MachineManager& manager, const ZEF_AppConfig& config);
// The backends for one --device text: that device only; a real one is
// followed through the system's device events, a simulated one through its
// own (its unplug, replug and eject). Empty, or why the device cannot be set up.
std::string ZEF_Host_deviceBackends(const ZEF_DeviceSpec& device, ZEF_AppConfig& config);
// The desktop program's wiring: the machine kinds, the dashcam tool's steps,
// and the devices (the one `device` names, else the real ones). Empty, or
// why the device cannot be set up.
std::string ZEF_Host_wireDesktop(const std::optional<ZEF_DeviceSpec>& device,
                                 ZEF_AppConfig& config);
