// The Settings task: what the main window's Setting button starts on a
// worker thread (and what `tarnlo-cli settings` runs with its answer). It
// takes the connected machine's settings block and APN record, runs the
// Settings dialog the request gives on copies of them, and stores what OK
// gave back into the same machine: the block, the APN record when it is
// valid, then the finish (a disk machine's apply; a HID machine's
// information query and completion command). It ends with a typed report
// that the host shows (a window's message box, tarnlo-cli's reason).
//
// Nothing reaches the device before OK, nor when the machine it was read
// from has gone or been replaced meanwhile. Every step's result is looked at:
// a failing store or finish shows a failure, never the success message. The
// stored block is read back from the device before anything else goes out
// (one block, so always): a device that does not hold it fails the task
// there, and is not told to take it.
#pragma once

#include <functional>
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

// What one run is asked to do.
struct ZEF_SettingsRequest {
  // The Settings dialog on copies of the device's settings block and APN
  // record, run to its end, giving a dialog result; empty: closed.
  std::function<int(ZEF_SettingsChoice&)> chooseSettings;
};

struct ZEF_SettingsReport {
  ZEF_SettingsOutcome outcome = ZEF_SettingsOutcome::refused;
  // The failing step ("storing the settings block", "reading the settings
  // block back", "storing the APN record", "finishing (...)"), for the log
  // and tarnlo-cli's reason.
  std::string failedStep;
  // What the step found, where it says more than that it failed: "the
  // settings block at 0x19000 does not hold what was written (first
  // difference at 0x19080)". Empty otherwise.
  std::string reason;
  // Another Tarnlo held the device: "the device is in use by another Tarnlo
  // (process N)", shown in place of the failure text.
  std::string inUse;

  // The window's text for it: ZEF_SettingsReport_windowText.
  std::u16string message() const;
};

// The message box text for a report; empty when none is shown (the dialog
// was closed, the machine left).
std::u16string ZEF_SettingsReport_windowText(const ZEF_SettingsReport& report);

// The task on the calling thread, on the manager's current machine; its
// report says how it ended (nothing is shown).
[[nodiscard]] ZEF_SettingsReport ZEF_SettingsTask_execute(const ZEF_SettingsRequest& request,
                                                          ZEF_MachineManager* manager);
// The task as a window runs it: its Settings dialog, then the report's
// message box (the error icon for a refusal or a failure).
ZEF_SettingsReport ZEF_SettingsTask_inWindow(ZEF_WindowLayer& window, ZEF_MachineManager* manager);
// The thread body: the task in the window, then 0 (a fire-and-forget
// thread). While one runs, another returns at once.
int ZEF_SettingsTask_run(ZEF_WindowLayer* window, ZEF_MachineManager* manager);
