// Start-up of the desktop program, without any windowing system and without
// any backend of its own (the host hands them in, hosts/desktop.h): the
// program-wide services in their order (the timer service, the Jieli driver
// and its re-check hook, leftover dashcam tools, the province map), the main
// window through the windowing system's shell, its message loop, and the
// end of the run.
//
//   ZEF_App_main(shell, config)   the whole run; its exit code
//   ZEF_App_start(shell, config)  everything up to the message loop (tests
//                                 drive the window from there themselves)
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/province_map.h"
#include "machine/device_events.h"
#include "machine/disk/drive_backend.h"
#include "machine/disk/jieli_driver.h"
#include "machine/hid/hid_backend.h"

// Start-up's exit code when the main window cannot be created.
inline constexpr int kZEF_AppNoWindow = 16;

// What the windowing system gives start-up.
class ZEF_AppShell {
 public:
  virtual ~ZEF_AppShell() = default;
  // The main window of the controller's size, centred, not resizable, with
  // the controls for the controller's top(), its commands, closing and the
  // device events wired to the controller. Null when it cannot be made.
  virtual ZEF_WindowLayer* createMainWindow(ZEF_MainWindow& controller,
                                            ZEF_DeviceEventSource* events) = 0;
  // Shows the window once it has been built.
  virtual void showMainWindow() = 0;
  // Until the main window has been destroyed; its quit code.
  virtual int runLoop() = 0;
  // After the loop: every call of the window layer answers at once from now on.
  virtual void shutDown() = 0;
};

struct ZEF_AppConfig {
  // The running program, for the title (the executable's name).
  std::filesystem::path executable;
  // Where devices are found and how they come and go (the host's real
  // ones, hosts/desktop.h, or a test's simulated ones); null: none there.
  std::shared_ptr<HidBackend> hid;
  std::shared_ptr<DriveBackend> drives;
  std::shared_ptr<ZEF_DeviceEventSource> events;
  // The machine kinds' options.
  int hidTimeoutMs = kHidDefaultTimeoutMs;
  ZEF_Clock* diskClock = nullptr;  // the disk re-check's wait; null: the steady clock
  // Registers the machine kinds with the manager the main window makes,
  // over this config's backends and options (ZEF_Host_installMachines);
  // empty: no kind, so no device is ever connected.
  std::function<void(ZEF_MachineManager&, const ZEF_AppConfig&)> installMachines;
  // Empty function: ZEF_Brand_indexUrl.
  std::function<std::optional<std::string>()> indexUrl;
  ZEF_JieliConfig jieli;
  bool prepareProvinceMap = true;
  ZEF_ProvinceMapConfig provinceMap;
  ZEF_TimerService* timers = nullptr;  // the re-check's; null: the program's
  // Start-up's dashcam step: tool windows a run before left open are closed.
  std::function<void()> closeDashcamTools;
  // Closing's: the tool's windows closed and its private folder deleted.
  std::function<void()> closeDashcam;
  // The Settings task's body; empty: ZEF_SettingsTask_run on the main window.
  std::function<void()> settingsTask;
  // The user's backups and kept packages (ZEF_BackupStore_root(),
  // ZEF_PackageStore_root(), which the host gives); empty: none kept.
  std::filesystem::path backupRoot;
  std::filesystem::path packageStore;
};

// The program while it runs: its state and its main window's controller.
class ZEF_App {
 public:
  ZEF_App(ZEF_AppShell& shell, ZEF_AppConfig config);
  // Lets the workers end first (the shell must answer at once by then).
  ~ZEF_App();
  ZEF_App(const ZEF_App&) = delete;
  ZEF_App& operator=(const ZEF_App&) = delete;

  ZEF_AppState& state() { return state_; }
  ZEF_MainWindow& mainWindow() { return *controller_; }
  const ZEF_AppConfig& config() const { return config_; }

 private:
  friend std::unique_ptr<ZEF_App> ZEF_App_start(ZEF_AppShell& shell, ZEF_AppConfig config);
  // Start-up's steps; false when the main window cannot be made.
  bool startUp();

  ZEF_AppShell& shell_;
  ZEF_AppConfig config_;
  ZEF_AppState state_;
  std::unique_ptr<ZEF_MainWindow> controller_;
};

// Start-up up to the message loop; null when the main window cannot be made.
std::unique_ptr<ZEF_App> ZEF_App_start(ZEF_AppShell& shell, ZEF_AppConfig config);
// The whole run: start-up, `started` (when given), the message loop, the
// end. kZEF_AppNoWindow when the main window cannot be made, else the loop's
// quit code.
int ZEF_App_main(ZEF_AppShell& shell, ZEF_AppConfig config,
                 const std::function<void(ZEF_App&)>& started = {});
