#include "app/app_main.h"

#include "app/settings_task.h"
#include "zef_common/log.h"
#include "zef_common/timer_service.h"

ZEF_App::ZEF_App(ZEF_AppShell& shell, ZEF_AppConfig config)
    : shell_(shell), config_(std::move(config)) {}

ZEF_App::~ZEF_App() {
  // Downloads and queries end now; a write, which cannot be cut short, is waited for.
  state_.closing.force();
  ZEF_Jieli_setRecheckHook({});
  if (controller_) controller_->waitForWorkers(ZEF_THREAD_STOP_TIMEOUT_MS);
  if (state_.provinceMap) (void)state_.provinceMap->waitForFetch(ZEF_THREAD_STOP_TIMEOUT_MS);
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
    ZEF_ProvinceMapConfig map = config_.provinceMap;
    map.http.stop = state_.closing.token();
    state_.provinceMap = std::make_unique<ZEF_ProvinceMap>(std::move(map));
    (void)state_.provinceMap->init();
  }

  // The main window.
  state_.titlePrefix = ZEF_App_titlePrefix(config_.executable);
  ZEF_MainWindowDeps deps;
  deps.hid = config_.hid;
  deps.drives = config_.drives;
  deps.installMachines = [this](ZEF_MachineManager& manager) {
    if (config_.installMachines) config_.installMachines(manager, config_);
  };
  deps.indexUrl = config_.indexUrl;
  deps.timers = config_.timers;
  deps.closeDashcam = config_.closeDashcam;
  deps.backupRoot = config_.backupRoot;
  deps.packageStore = config_.packageStore;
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
  // Dropping the app here runs its destructor, which takes the Jieli hook out again.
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
  app->state().closing.force();
  shell.shutDown();
  app.reset();
  return code;
}
