// The console window of a command that moves bytes to or from a device
// (update, backup, restore) and the progress callback of its machine
// manager: the sink's bytes counted into the display's counters, so the bar
// shows a speed and the time left beside the percent.
#pragma once

#include <memory>

#include "app/progress_display.h"
#include "cli/console_window.h"
#include "machine/progress.h"

namespace zef::cli {

class DeviceProgress {
 public:
  DeviceProgress();
  DeviceProgress(const DeviceProgress&) = delete;
  DeviceProgress& operator=(const DeviceProgress&) = delete;

  ZEF_ConsoleWindow& window() { return *window_; }
  ZEF_ProgressDisplay& display() { return display_; }
  // For ZEF_MachineManager_create; valid while this object lives.
  ZEF_ProgressCallback callback();

 private:
  // The window reads the display's counters until it goes: it goes first.
  ZEF_ProgressDisplay display_;
  std::unique_ptr<ZEF_ConsoleWindow> window_;
};

}  // namespace zef::cli
