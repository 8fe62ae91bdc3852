// The console window of a command that moves bytes to or from a device
// (update, backup, restore) and the progress callback of its machine
// manager: the sink's bytes counted into the display's counters, so the bar
// shows a speed and the time left beside the percent.
#pragma once

#include <memory>
#include <optional>

#include "app/progress_display.h"
#include "cli/console_window.h"
#include "machine/progress.h"

struct ZEF_DeviceSpec;
struct ZEF_MachineManager;

namespace zef::cli {

class Invocation;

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

// Opens the device in the manager; the command's exit code when it is in use,
// stopped answering while it was read (1) or is not there (2), after the reason.
[[nodiscard]] std::optional<int> connectFailure(const Invocation& in, const ZEF_DeviceSpec& device,
                                                ZEF_MachineManager* manager);

}  // namespace zef::cli
