// The Settings task: what the main window's Setting button starts on a
// worker thread (and what `tarnlo-cli settings` runs with its answer). It
// takes the connected machine's settings block and APN record, runs the
// Settings dialog through the window layer on copies of them, and stores
// what OK gave back into the same machine: the block, the APN record when
// it is valid, then the finish (a disk machine's apply; a HID machine's
// information query and completion command).
//
// Nothing reaches the device before OK, nor when the machine it was read
// from has gone or been replaced meanwhile. Every step's result is looked at:
// a failing store or finish shows a failure, never the success message.
#pragma once

#include <string>

#include "app/window_layer.h"

struct ZEF_MachineManager;

inline constexpr char16_t kZEF_SettingsRefused[] =
    u"Please start the machine to initialization parameter!!!!!";
inline constexpr char16_t kZEF_SettingsSucceeded[] = u"Configuration success!";
inline constexpr char16_t kZEF_SettingsFailed[] = u"Configuration failed!";
inline constexpr char16_t kZEF_SettingsCaption[] = u"Tarnlo";

enum class ZEF_SettingsOutcome {
  refused,    // no machine, a dashcam, or a settings block below version 5: the refusal shown
  closed,     // the dialog was closed (or had no window): nothing written or shown
  gone,       // the machine left while the dialog was open: nothing written or shown
  succeeded,  // stored and finished: "Configuration success!"
  failed,     // a store or the finish failed: "Configuration failed!"
};

struct ZEF_SettingsReport {
  ZEF_SettingsOutcome outcome = ZEF_SettingsOutcome::refused;
  std::u16string message;  // the box shown; empty when none was
  // The failing step ("storing the settings block", "storing the APN
  // record", "finishing (...)"), for the log and tarnlo-cli's reason.
  std::string failedStep;
};

// The task on the calling thread, on the manager's current machine; its
// report says what the user was shown.
[[nodiscard]] ZEF_SettingsReport ZEF_SettingsTask_execute(ZEF_WindowLayer& window,
                                                          ZEF_MachineManager* manager);
// The thread body: the task, then 0 (a fire-and-forget thread). While one
// runs, another returns at once.
int ZEF_SettingsTask_run(ZEF_WindowLayer* window, ZEF_MachineManager* manager);
