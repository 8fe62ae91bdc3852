/*
 * Ties a device transfer to the console window, so that the bar can show a speed, and turns a
 * failed connect into an exit code. The constructor gives the window the address of the display's
 * counters, and the callback fills those counters as the transfer runs.
 */
#include "cli/device_progress.h"

#include "app/update_job.h"
#include "cli/command.h"
#include "hosts/device_text.h"

namespace zef::cli {

// display_ is declared before window_ and so exists already when its counters are attached;
// swapping the two members would also reverse their destruction.
DeviceProgress::DeviceProgress() : window_(ZEF_ConsoleWindow::forCommand()) {
  display_.window = window_.get();
  window_->attachCounters(&display_.counters);
}

ZEF_ProgressCallback DeviceProgress::callback() {
  ZEF_ProgressDisplay* display = &display_;
  ZEF_ProgressCallback show = ZEF_UpdateJob_writeProgress(display);
  return [display, show](std::uintptr_t user, ZEF_Progress& sink, int event, std::uint32_t value,
                         std::uint32_t startTick) {
    // The counters are set before show runs, so a line drawn by it sees this event's bytes.
    display->counters.total = sink.total;
    // A start event counts as zero received, whatever sink.done still holds.
    display->counters.received = event == ZEF_PROGRESS_START ? 0 : sink.done;
    show(user, sink, event, value, startTick);
  };
}

// inUse and lostWhileRead are tested before found, so their reasons win even when found is false.
// An empty result means the command may go on.
std::optional<int> connectFailure(const Invocation& in, const ZEF_DeviceSpec& device,
                                  ZEF_MachineManager* manager) {
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(device, manager);
  if (connection.inUse) return in.fail(kExitFailure, connection.error);
  if (connection.lostWhileRead)
    return in.fail(kExitFailure, "the device stopped answering while its information was read");
  if (!connection.found) return in.fail(kExitUsage, connection.error);
  return std::nullopt;
}

}  // namespace zef::cli
