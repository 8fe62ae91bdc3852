#include "app/app_main.h"

#include "app/dashcam.h"
#include "app/settings_task.h"
#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_machine.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/events/udev_device_events.h"
#include "platform/hid/hidapi_backend.h"
#include "tarnlo_settings.h"
#include "zef_common/log.h"
#include "zef_common/timer_service.h"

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
      return std::string();
    }
    return args[++i];
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

// The machine kinds this program drives, over the run's backends.
std::function<void(ZEF_MachineManager&)> machinesOf(const ZEF_AppConfig& config) {
  return [hid = config.hid, drives = config.drives, hidTimeoutMs = config.hidTimeoutMs,
          clock = config.diskClock](ZEF_MachineManager& manager) {
    ZEF_HidMachineDeps hidDeps;
    hidDeps.backend = hid;
    hidDeps.timeoutMs = hidTimeoutMs;
    ZEF_MachineHid_register(manager, hidDeps);
    ZEF_DiskMachineDeps diskDeps;
    diskDeps.backend = drives;
    diskDeps.clock = clock;
    ZEF_MachineDisk_register(manager, diskDeps);
    ZEF_Dashcam_install(manager);
  };
}

}  // namespace

ZEF_App::ZEF_App(ZEF_AppShell& shell, ZEF_AppConfig config)
    : shell_(shell), config_(std::move(config)) {}

ZEF_App::~ZEF_App() {
  ZEF_Jieli_setRecheckHook({});
  if (controller_) controller_->waitForWorkers(ZEF_THREAD_STOP_TIMEOUT_MS);
  controller_.reset();
  state_.cancelRecheckTimer();
}

bool ZEF_App::startUp() {
  // The timer service that the re-check and the Jieli progress run on.
  if (config_.timers == nullptr) ZEF_TimerService_init();

  // The Jieli driver, and its hook: a flash asks the window whether the
  // device is still there, and waits for the answer.
  ZEF_Jieli_startup(config_.jieli);
  ZEF_AppState* state = &state_;
  ZEF_Jieli_setRecheckHook([state](std::uintptr_t, const ZEF_UpdatePlan*) {
    if (state->mainWindow) state->mainWindow->sendRecheck();
  });

  // Dashcam tools a run before may have left open.
  if (config_.closeDashcamTools) config_.closeDashcamTools();

  // The Province dialog's map: the cached one, else a download in the background.
  if (config_.prepareProvinceMap) {
    state_.provinceMap = std::make_unique<ZEF_ProvinceMap>(config_.provinceMap);
    (void)state_.provinceMap->init();
    state_.job.provinceMap = state_.provinceMap.get();
  }

  // The main window.
  state_.titlePrefix = ZEF_App_titlePrefix(config_.executable);
  ZEF_MainWindowDeps deps;
  deps.hid = config_.hid;
  deps.drives = config_.drives;
  deps.installMachines = machinesOf(config_);
  deps.indexUrl = config_.indexUrl;
  deps.timers = config_.timers;
  deps.closeDashcam = config_.closeDashcam;
  // Setting runs the Settings task on a worker thread, against the main window.
  deps.settingsTask = config_.settingsTask ? config_.settingsTask : [state] {
    (void)ZEF_SettingsTask_run(state->mainWindow, state->manager.get());
  };
  controller_ = std::make_unique<ZEF_MainWindow>(state_, std::move(deps));
  ZEF_WindowLayer* window = shell_.createMainWindow(*controller_, config_.events.get());
  if (window == nullptr) return false;
  state_.attachWindow(window);
  controller_->build();
  shell_.showMainWindow();
  return true;
}

std::unique_ptr<ZEF_App> ZEF_App_start(ZEF_AppShell& shell, ZEF_AppConfig config) {
  auto app = std::make_unique<ZEF_App>(shell, std::move(config));
  if (!app->startUp()) return nullptr;
  return app;
}

int ZEF_App_main(ZEF_AppShell& shell, ZEF_AppConfig config,
                 const std::function<void(ZEF_App&)>& started) {
  std::unique_ptr<ZEF_App> app = ZEF_App_start(shell, std::move(config));
  if (!app) {
    shell.shutDown();
    return kZEF_AppNoWindow;
  }
  if (started) started(*app);
  const int code = shell.runLoop();
  shell.shutDown();
  app.reset();
  return code;
}

ZEF_AppArgs ZEF_App_parseArgs(const std::vector<std::string>& args) {
  ZEF_AppArgs parsed;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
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
        parsed.error = "--package is given twice";
        break;
      }
      if (file->empty()) {
        parsed.error = "--package needs a file";
        break;
      }
      parsed.package = *file;
    } else {
      parsed.error = "unknown argument '" + arg + "'";
    }
  }
  return parsed;
}

std::string ZEF_App_usage(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name +
         " [--device DEV] [--package FILE]\n"
         "The desktop updater: one window that follows the devices as they come and\n"
         "go and writes a package into the connected one.\n"
         "\n"
         "  --device DEV    only this device, connected at start:\n"
         "                    hid                 the first HID device of this program\n"
         "                    hid:PATH            one HID interface (hid:/dev/hidraw0)\n"
         "                    disk:MOUNTPOINT     a disk device where it is mounted\n"
         "                    sim-hid:IMAGE[,…]   a simulated HID device over an image\n"
         "                    sim-disk:FOLDER[,…] a simulated disk device over a folder\n"
         "                    ait:FOLDER          a folder as a dashcam's drive\n"
         "                  without it the window follows every device of this program\n"
         "  --package FILE  the package chosen at start, as if picked with Open (once a\n"
         "                  device is connected)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n";
}

std::string ZEF_App_versionText(std::string_view program) {
  return std::string(program) + " " + std::string(zef_settings::kVersion) + "\n";
}

void ZEF_App_realDevices(ZEF_AppConfig& config) {
  if (!config.hid) {
    config.hid = ZEF_HidBackend_createHidapi();
    if (!config.hid) ZEF_LOG("the HID library cannot be initialised: no HID devices");
  }
  if (!config.drives) {
    config.drives = ZEF_DriveBackend_createLinux();
    if (!config.drives) ZEF_LOG("libudev cannot be initialised: no disk devices");
  }
  if (!config.events) {
    config.events = ZEF_DeviceEvents_createUdev();
    if (!config.events) ZEF_LOG("no device events: devices are seen only at start-up");
  }
}

std::string ZEF_App_deviceBackends(const ZEF_DeviceSpec& device, ZEF_AppConfig& config) {
  ZEF_Result<ZEF_DeviceBackends> backends = ZEF_DeviceSpec_backends(device);
  if (!backends) return backends.error();
  config.hid = backends->hid;
  config.drives = backends->drive;
  // A real device still comes and goes; a simulated one does so only in tests.
  if (!backends->simulated && !config.events) {
    config.events = ZEF_DeviceEvents_createUdev();
    if (!config.events) ZEF_LOG("no device events: the device is seen only at start-up");
  }
  return {};
}
