/*
 * Turns the command line into ZEF_AppArgs and the chosen device into backends in a ZEF_AppConfig.
 * The parser stops at the first error and leaves its text in error, which the caller has to check
 * before the other fields. Wiring stores the hooks and store folders, then takes the backends from
 * the named device or from the real ones. The installMachines hook later hands them from the
 * config to the machine kinds.
 */
#include "hosts/desktop.h"

#include "app/about.h"
#include "app/backup_store.h"
#include "app/help_tables.h"
#include "app/package_store.h"
#include "hosts/dashcam.h"
#include "hosts/device_kinds.h"
#include "hosts/system_backends.h"
#include "tarnlo_settings.h"
#include "zef_common/log.h"
#include "zef_common/path_text.h"

namespace {

constexpr std::string_view kDeviceOption = "--device";
constexpr std::string_view kPackageOption = "--package";

// The value of "--name VALUE" or "--name=VALUE" at args[i]; none when arg is
// not that option. error is set when the value is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::string_view name, std::string* error) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) {
      *error = std::string(name) + " needs a value";
      // An empty value rather than none: the caller enters this option's branch and stops on the
      // error, instead of trying the next option.
      return std::string();
    }
    // Moving i past the value keeps the loop from reading it as an argument of its own. It is
    // taken even with a leading dash, so "--device --help" has "--help" as its device.
    return args[++i];
  }
  // "--device=ait:/x" gives "ait:/x" and "--device=" an empty text, while "--devices" is not this
  // option.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

ZEF_AppArgs ZEF_App_parseArgs(const std::vector<std::string>& args) {
  ZEF_AppArgs parsed;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string& arg = args[i];
    // After "--" everything is a package, even with a leading dash. Before it, an empty argument
    // or a lone "-" falls through to "unknown argument"; an empty one after "--" gets its own
    // error below.
    if (optionsEnd || (!arg.starts_with("-") && !arg.empty())) {
      // The file a file manager opens the program with (Exec=tarnlo %f).
      if (parsed.package) {
        parsed.error = "a package is given twice ('" + arg + "')";
        break;
      }
      if (arg.empty()) {
        parsed.error = "the package argument is empty";
        break;
      }
      parsed.package = ZEF_Path_fromUtf8(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing goes on, so a later bad argument still sets error, which ZEF_Tarnlo_main reports
      // ahead of the help.
      parsed.help = true;
    } else if (arg == "-V" || arg == "--version") {
      parsed.version = true;
    } else if (auto text = optionValue(args, i, kDeviceOption, &parsed.error)) {
      if (!parsed.error.empty()) break;
      if (parsed.device) {
        parsed.error = "--device is given twice";
        break;
      }
      ZEF_Result<ZEF_DeviceSpec> device = ZEF_DeviceSpec_parse(*text);
      if (!device) {
        parsed.error = device.error();
        break;
      }
      parsed.device = *device;
    } else if (auto file = optionValue(args, i, kPackageOption, &parsed.error)) {
      if (!parsed.error.empty()) break;
      if (parsed.package) {
        parsed.error = "--package is given twice (or beside a package argument)";
        break;
      }
      if (file->empty()) {
        parsed.error = "--package needs a file";
        break;
      }
      parsed.package = ZEF_Path_fromUtf8(*file);
    } else {
      parsed.error = "unknown argument '" + arg + "'";
    }
  }
  return parsed;
}

std::string ZEF_App_usage(std::string_view program) {
  const std::string name(program);
  std::string text = "Usage: " + name +
                     " [--device DEV] [--package FILE] [PACKAGE]\n"
                     "The desktop updater: one window that follows the devices as they come and\n"
                     "go and writes a package into the connected one.\n"
                     "\n"
                     "  --device DEV    only this device, connected at start:\n";
  std::vector<ZEF_HelpEntry> devices;
  std::vector<std::string> syntax;
  // Room for every text up front, so that no push_back moves earlier strings while entries in
  // devices may refer to them.
  syntax.reserve(ZEF_Help_deviceTexts().size());
  for (const ZEF_DeviceTextHelp& device : ZEF_Help_deviceTexts()) {
    syntax.push_back(std::string(device.text) + (device.options.empty() ? "" : "[,...]"));
    devices.push_back({syntax.back(), device.brief});
  }
  text += ZEF_Help_columns(devices, 20, 42, 80);
  text +=
      "                  without it the window follows every device of this program\n"
      "  --package FILE  the package chosen at start, as if picked with Open (Update\n"
      "                  waits for a device to be connected)\n"
      "  PACKAGE         the same as --package FILE (what a file manager passes)\n"
      "  -h, --help      show this help and exit\n"
      "  -V, --version   show the version and exit\n"
      "\n";
  for (const std::string& line : ZEF_Help_wrap(ZEF_Help_desktopNotes(), 80)) {
    text += line + "\n";
  }
  return text;
}

std::string ZEF_App_versionText(std::string_view program) {
  return ZEF_About_versionText(std::string(program) + " " + std::string(zef_settings::kVersion));
}

// Reads the config when the hook is called, so backends filled in after the hook was stored still
// reach the kinds.
void ZEF_Host_installMachines(ZEF_MachineManager& manager, const ZEF_AppConfig& config) {
  ZEF_HostBackends backends;
  backends.hid = config.hid;
  backends.drives = config.drives;
  backends.hidTimeoutMs = config.hidTimeoutMs;
  backends.diskClock = config.diskClock;
  ZEF_Host_installKinds(manager, backends);
}

std::string ZEF_Host_deviceBackends(const ZEF_DeviceSpec& device, ZEF_AppConfig& config) {
  ZEF_Result<ZEF_DeviceBackends> backends = ZEF_DeviceSpec_backends(device);
  // A failure leaves the config as it was; an empty return means success.
  if (!backends) return backends.error();
  config.hid = backends->hid;
  config.drives = backends->drive;
  // A simulator tells its own going and coming back; a real device is
  // followed through the system's events.
  if (backends->events && !config.events) config.events = backends->events;
  // A simulated device without events of its own, such as an "ait:" folder, gets no system events.
  // Events already in the config are kept in either case, and a real device without any still
  // counts as wired.
  if (!backends->simulated && !config.events) {
    config.events = ZEF_Host_systemEvents();
    if (!config.events) ZEF_LOG("no device events: the device is seen only at start-up");
  }
  return {};
}

std::string ZEF_Host_wireDesktop(const std::optional<ZEF_DeviceSpec>& device,
                                 ZEF_AppConfig& config) {
  config.installMachines = &ZEF_Host_installMachines;
  config.closeDashcamTools = &ZEF_Dashcam_closeTools;
  config.closeDashcam = &ZEF_Dashcam_shutdown;
  config.backupRoot = ZEF_BackupStore_root();
  config.packageStore = ZEF_PackageStore_root();
  if (device) return ZEF_Host_deviceBackends(*device, config);
  ZEF_Host_realDevices(config);
  return {};
}
