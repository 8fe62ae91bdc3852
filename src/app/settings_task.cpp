/*
 * Carries one settings change from the device through the dialog and back, then turns the outcome
 * into message box text. ZEF_SettingsTask_execute does the device work and shows no message: the
 * callback in its request edits a ZEF_SettingsChoice in place, and the edited bytes are what gets
 * stored. ZEF_SettingsTask_inWindow supplies the window's dialog as that callback and shows the
 * text, and ZEF_SettingsTask_run lets one such call through at a time. After the device hold the
 * order is fixed: store, read back, APN record, finish.
 */
#include "app/settings_task.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/write_failure.h"
#include "machine/machine_manager.h"
#include "zef_common/log.h"
#include "zef_common/str.h"

namespace {

ZEF_SettingsReport ended(ZEF_SettingsOutcome outcome) {
  ZEF_SettingsReport report;
  report.outcome = outcome;
  return report;
}

// Logging comes first because the move below takes the text out of reason.
ZEF_SettingsReport failed(const char* step, std::string reason = {}) {
  ZEF_LOG("settings: %s failed%s%s; the device may hold part of the change", step,
          reason.empty() ? "" : ": ", reason.c_str());
  ZEF_SettingsReport report = ended(ZEF_SettingsOutcome::failed);
  report.failedStep = step;
  report.reason = std::move(reason);
  return report;
}

}  // namespace

std::u16string ZEF_SettingsReport::message() const { return ZEF_SettingsReport_windowText(*this); }

std::u16string ZEF_SettingsReport_windowText(const ZEF_SettingsReport& report) {
  switch (report.outcome) {
    case ZEF_SettingsOutcome::refused:
      return kZEF_SettingsRefused;
    case ZEF_SettingsOutcome::succeeded:
      return kZEF_SettingsSucceeded;
    case ZEF_SettingsOutcome::failed:
      return report.inUse.empty() ? std::u16string(kZEF_SettingsFailed)
                                  : ZEF_Str_toWide(report.inUse);
    case ZEF_SettingsOutcome::closed:
    case ZEF_SettingsOutcome::gone:
      break;
  }
  return {};
}

ZEF_SettingsReport ZEF_SettingsTask_execute(const ZEF_SettingsRequest& request,
                                            ZEF_MachineManager* manager) {
  // The machine the settings come from: the one they may go back to.
  const std::shared_ptr<zef::machine::Machine> machine = ZEF_MachineManager_current(manager);

  // Starts below 5, so a version that is never filled in is refused too.
  int version = -1;
  ZEF_ApnRecord apn;
  const std::optional<ZEF_SettingsBlock> block = ZEF_Machine_getInfo(manager, &version, &apn);
  if (machine == nullptr || !block || version < 5) {
    if (machine == nullptr) {
      ZEF_LOG("settings: no machine is connected");
    } else if (!block) {
      ZEF_LOG("settings: this machine keeps no settings block");
    } else {
      ZEF_LOG("settings: the device's settings block is of version %d, not 5", version);
    }
    return ended(ZEF_SettingsOutcome::refused);
  }

  ZEF_SettingsChoice choice;
  choice.block = block->bytes;
  choice.version = version;
  choice.apn = apn.bytes;
  if (ZEF_Machine_isConnected(manager) != 0) {
    const std::string model = ZEF_Machine_modelText(manager);
    // The model code is four characters at most, like the window shows it.
    choice.modelText = model.substr(0, std::min<std::size_t>(model.size(), 4));
  }
  choice.bootNumber = ZEF_Machine_bootNumber(manager);

  // The dialog runs before the hold is taken, so the device is not locked while the user decides.
  const int answer = request.chooseSettings ? request.chooseSettings(choice) : kZEF_DialogClosed;
  // Every answer but a confirmation ends here, a dialog that had no window included.
  if (answer != kZEF_DialogConfirmed) return ended(ZEF_SettingsOutcome::closed);
  // Comparing pointers is enough: the shared_ptr taken at the start keeps the first machine alive,
  // so a replacement cannot have its address.
  if (ZEF_MachineManager_current(manager) != machine || ZEF_Machine_isConnected(manager) == 0) {
    ZEF_LOG("settings: the device left while the dialog was open; nothing was written");
    return ended(ZEF_SettingsOutcome::gone);
  }

  // From the first store to the finish the device is this task's alone;
  // another Tarnlo writing it refuses the task before anything is stored.
  bool busy = false;
  // Stays in scope until the function returns, so it covers every step below.
  const ZEF_Result<ZEF_MachineHold> hold = ZEF_Machine_hold(manager, &busy);
  if (!hold) {
    ZEF_LOG("settings: %s; nothing was written", hold.error().c_str());
    // With busy set, the error text goes to inUse and replaces the general failure text; any other
    // lock error is reported as a failed step.
    if (!busy) return failed("device lock");
    ZEF_SettingsReport report = ended(ZEF_SettingsOutcome::failed);
    report.inUse = hold.error();
    return report;
  }

  // The whole block from the dialog is stored, not merged with a fresh read.
  ZEF_SettingsBlock edited;
  edited.bytes = choice.block;
  if (ZEF_Machine_writeSettings(manager, edited) != 1) return failed("storing the settings block");
  ZEF_WriteFailure readBack;
  if (ZEF_Machine_verifySettings(manager, &readBack) != 1) {
    return failed("reading the settings block back", ZEF_WriteFailure_text(readBack));
  }
  ZEF_ApnRecord editedApn;
  editedApn.bytes = choice.apn;
  // A record without its marker is skipped without failing the task, which goes on to the finish.
  if (editedApn.hasMarker() && ZEF_Machine_writeApn(manager, editedApn) != 1) {
    return failed("storing the APN record");
  }
  if (ZEF_Machine_finishSettings(manager) != 1)
    return failed("finishing (the apply or completion command)");
  return ended(ZEF_SettingsOutcome::succeeded);
}

ZEF_SettingsReport ZEF_SettingsTask_inWindow(ZEF_WindowLayer& window, ZEF_MachineManager* manager) {
  ZEF_SettingsRequest request;
  // Capturing the window by reference is fine because the callback is called before
  // ZEF_SettingsTask_execute returns.
  request.chooseSettings = [&window](ZEF_SettingsChoice& choice) {
    return window.runSettingsDialog(choice);
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_execute(request, manager);
  const std::u16string text = ZEF_SettingsReport_windowText(report);
  if (!text.empty()) {
    const int kind = report.outcome == ZEF_SettingsOutcome::succeeded ? ZEF_MB_PLAIN : ZEF_MB_ERROR;
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, text, kZEF_SettingsCaption, kind);
  }
  return report;
}

int ZEF_SettingsTask_run(ZEF_WindowLayer* window, ZEF_MachineManager* manager) {
  // One Settings dialog at a time: a second click that comes before the
  // first dialog disables the main window starts nothing.
  static std::atomic<bool> running{false};
  // The null test must come first: exchange sets the flag, and a return after that would leave it
  // set and block later runs.
  if (window == nullptr || running.exchange(true)) return 0;
  (void)ZEF_SettingsTask_inWindow(*window, manager);
  running.store(false);
  return 0;
}
