// What the desktop program keeps for its whole run: the main window (as the
// window layer the application code speaks to), the program's name and
// version for the title, the `updating` flag, the online fields, the
// progress display, the machine manager, what the Update job is asked for
// (verify) and leaves (the tool folder it unpacked), the pending two-second
// re-check and the province map. Start-up (app_main.h) makes it; the main
// window's controller (main_window.h) and the Update job use it.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/closing.h"
#include "app/online_state.h"
#include "app/progress_display.h"
#include "app/update_job.h"
#include "app/window_layer.h"
#include "machine/machine_manager.h"
#include "zef_common/timer_service.h"

class ZEF_ProvinceMap;

struct ZEF_AppState {
  ZEF_AppState() = default;
  ZEF_AppState(const ZEF_AppState&) = delete;
  ZEF_AppState& operator=(const ZEF_AppState&) = delete;
  ~ZEF_AppState();

  // Set once the main window exists; the window, the progress display and the
  // Update job then all speak to it.
  void attachWindow(ZEF_WindowLayer* window);
  ZEF_WindowLayer* mainWindow = nullptr;

  // The executable's name and "(V2.0.15)": the start of every title.
  std::u16string titlePrefix;
  // 1 while an Update job writes: closing is refused and arrivals are ignored.
  std::atomic<int> updating{0};
  // Closing the window ends the run's downloads and queries with it.
  ZEF_Closing closing;
  ZEF_OnlineState online;
  ZEF_ProgressDisplay display;
  // The one machine manager of the run, made when the main window is built;
  // the window's controller, the Update job and the Settings task act on it.
  std::unique_ptr<ZEF_MachineManager> manager;
  // Every Update job reads back what it wrote (TARNLO_VERIFY, taken when
  // the window is attached).
  bool verify = false;

  // The folder an Update job unpacked a tool bundle into: the one folder
  // closing the window deletes. Set on the job's thread, read on the window's.
  std::filesystem::path unpackedToolFolder() const;
  void setUnpackedToolFolder(std::filesystem::path folder);

  // The pending re-check after a device was told to switch to HID mode. Its
  // callback runs on a timer worker while the window thread may replace it,
  // so the handle is kept under a lock.
  ZEF_TimerPtr recheckTimer() const;
  // Starts the one-shot re-check on `timers` (null: the program's service)
  // in place of any pending one; when it fires it posts a refresh to the
  // main window and forgets itself. False when no timer could be started.
  bool startRecheckTimer(ZEF_TimerService* timers, std::uint32_t delayMs);
  // Cancels and forgets the pending one, if any.
  void cancelRecheckTimer();

  std::unique_ptr<ZEF_ProvinceMap> provinceMap;

 private:
  // Shared with the timer's callback, which may still run on a timer worker
  // while the state goes away: it then finds no window and does nothing.
  struct RecheckSlot {
    std::mutex lock;
    ZEF_TimerPtr timer;
    ZEF_WindowLayer* window = nullptr;
  };
  std::shared_ptr<RecheckSlot> recheck_ = std::make_shared<RecheckSlot>();
  mutable std::mutex toolFolderLock_;
  std::filesystem::path unpackedToolFolder_;
};

// The executable's file name without its folder and extension, followed by
// "(V" + the release number + ")", at most kZEF_TitlePrefixCapacity units.
inline constexpr std::size_t kZEF_TitlePrefixCapacity = 255;
std::u16string ZEF_App_titlePrefix(const std::filesystem::path& executable);
