// The Update job: what the Update button starts and what `tarnlo-cli update`
// runs. It takes the chosen package file or downloads the newest one, loads
// it, checks the brand, checks it against the connected machine, lets the
// user narrow the gps data or pick countries and a sound where the check
// asks for it, and writes it through the machine manager. It is a function
// of a request the host builds (the file or the index's package, the
// choices, where progress shows) and reads nothing from a view; it ends
// with a typed report, which the host shows its own way: the window's
// message box and buttons (app/update_window.h), tarnlo-cli's exit code and
// reasons. It keeps no state between runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/closing.h"
#include "app/online_state.h"
#include "app/progress_display.h"
#include "app/window_layer.h"
#include "machine/machine.h"
#include "machine/progress.h"
#include "package/update_plan.h"

struct Package;
struct ZEF_MachineManager;

// What one run is asked to do. Everything it points to outlives the run.
struct ZEF_UpdateRequest {
  // The package file; empty: the package the update index names (online).
  std::filesystem::path packagePath;
  // The index's package (its URL and digest) for a run without a file; no
  // URL: there is nothing to update with.
  ZEF_OnlinePackage online;
  // Only the gps data (and the program and settings reset), as the "Only
  // gps data" box.
  bool onlyGps = false;
  // Read back what was written and compare it with what the device should
  // hold (tarnlo-cli update --verify; the desktop program takes
  // ZEF_UpdateJob_verifyWanted()).
  bool verify = false;
  // The Province dialog and the data and sound dialog, each run to its end
  // on the job's thread and giving a dialog result; empty: closed.
  std::function<int(ZEF_ProvinceChoice&)> chooseRegions;
  std::function<int(ZEF_DataChoice&)> chooseData;
  // Where the download's and the write's progress show; null: nowhere.
  ZEF_ProgressDisplay* progress = nullptr;
  // Asked once the check allows the write, before anything is written, with
  // the plan and package the write will take and the file the package came
  // from (the chosen one or the download); false ends the run there
  // (nothing shown, nothing written). Empty: write.
  std::function<bool(const ZEF_UpdatePlan&, const Package&, const std::filesystem::path&)>
      beforeWrite;
  // Where the tool bundle goes; empty: this run's folder.
  std::filesystem::path toolFolder;
  // 1 while the job writes: the main window refuses to close and ignores
  // arrivals meanwhile. May be null.
  std::atomic<int>* updating = nullptr;
  // The program's close: the write begins only through it, and a job that
  // closing ended (its download stopped, or its write never begun) shows
  // nothing. Null: nothing closes the job (tarnlo-cli).
  ZEF_Closing* closing = nullptr;
  // Where a package the run downloads stays under the index's version
  // (app/package_store.h); empty: a download is not kept.
  std::filesystem::path packageStore;
  std::int32_t onlineVersion = 0;
};

// The environment variable that asks the desktop program to verify every
// write: TARNLO_VERIFY=1 (also "yes", "on", "true").
inline constexpr char kZEF_VerifyVariable[] = "TARNLO_VERIFY";
// Whether the environment asks for verified writes.
[[nodiscard]] bool ZEF_UpdateJob_verifyWanted();

// Where a run stopped.
enum class ZEF_UpdateStop {
  success,           // written
  noFile,            // no file chosen and no package named by the index
  downloadFailed,    // the index's package could not be downloaded
  checksumMismatch,  // it was, but it is not the package the index's digest names
  notAPackage,       // the file does not load as a package
  wrongBrand,        // a package of another brand than this build's
  deviceLost,        // the device stopped answering while its information was read
  notConnected,      // the machine is marked gone
  inUse,             // another Tarnlo holds the device
  lockFailed,        // the device cannot be locked (its drive or node is gone)
  doesNotFit,        // the check: the data does not fit, or the voice choice left none
  refused,           // the check: the package does not suit this machine
  cancelled,         // a selection dialog was closed
  declined,          // the host's before-write question said no
  closing,           // the program began to close: nothing is written, nothing shown
  writeFailed,       // the write failed at a step
  verifyFailed,      // what was written does not read back as it should
};

// How one run ended, as a window sorts it.
enum class ZEF_UpdateOutcome { succeeded, failed, dialogClosed };

struct ZEF_UpdateReport {
  ZEF_UpdateStop stop = ZEF_UpdateStop::noFile;
  // The check's or the write's code that ended the run; 0 when neither
  // spoke (and on success).
  int resultCode = 0;
  // Why it failed, in plain words, where the stop alone does not say: the
  // device in use by another Tarnlo (the text the window shows), a device
  // that stopped answering while it was read, the write step that failed
  // and its address, what a verify found, why the package's download failed
  // ("404 Not Found"). Empty otherwise.
  std::string reason;
  // The folder the run unpacked a tool bundle into: the one folder closing
  // the window deletes. Empty: none.
  std::filesystem::path unpackedToolFolder;
  // A write that failed or did not read back: where, and what is known of
  // why (writeFailed, verifyFailed).
  ZEF_WriteFailure write;
  // Why the vendor tool the check asked for is not ready, when the job
  // tried to have it (refused with the check's 512).
  ZEF_ToolFailure tool;

  ZEF_UpdateOutcome outcome() const;
  // The window's text for it: ZEF_UpdateReport_windowText.
  std::u16string message() const;
};

// The texts that end a run in the message box and the progress caption.
inline constexpr char16_t kZEF_UpdateFailed[] = u"Update Failed!";
inline constexpr char16_t kZEF_UpdateSucceeded[] = u"Update Successfully!";

// The message box text for a report ("Update Successfully!", "Update
// Failed!  -4", "Error  1", …); empty when nothing is shown (a dialog was
// closed, the host declined, the program is closing).
std::u16string ZEF_UpdateReport_windowText(const ZEF_UpdateReport& report);

// Why the dashcam's vendor tool is not ready, in plain words: "the dashcam's
// vendor tool is not there", "... does not say the card's size:
// DiskInfo.ini is empty", "... started, but its window cannot show: there
// is no display to show it on (DISPLAY is not set)", ...
std::string ZEF_ToolFailure_text(const ZEF_ToolFailure& failure);

// The job, on the calling thread, on the manager's current machine.
[[nodiscard]] ZEF_UpdateReport ZEF_UpdateJob_execute(const ZEF_UpdateRequest& request,
                                                     ZEF_MachineManager* manager);

// The Province dialog over the region-size table; 1 when confirmed (the new
// check result in *result), 0 when closed.
[[nodiscard]] int ZEF_UpdateJob_chooseRegions(const ZEF_UpdateRequest& request,
                                              ZEF_MachineManager* manager, ZEF_UpdatePlan* plan,
                                              const Package* package, int* result);
// The data and sound dialog; 1 when confirmed (new check result in *result).
[[nodiscard]] int ZEF_UpdateJob_chooseData(const ZEF_UpdateRequest& request,
                                           ZEF_MachineManager* manager, const Package* package,
                                           ZEF_UpdatePlan* plan, int* result);
// Fetches the matched profile's tool bundle and checks again; 512 when the
// bundle cannot be had or prepared, with why in *failure (when given).
// *unpacked (when given) is set to the folder it unpacked into.
[[nodiscard]] int ZEF_UpdateJob_fetchToolBundle(const ZEF_UpdateRequest& request,
                                                ZEF_MachineManager* manager, ZEF_UpdatePlan* plan,
                                                const Package* package,
                                                std::filesystem::path* unpacked = nullptr,
                                                ZEF_ToolFailure* failure = nullptr);

// Whether the job takes a package of this client block: its first four bytes
// are the build's brand code, or the build's brand is blank.
[[nodiscard]] bool ZEF_UpdateJob_brandAccepts(const Package& package);

// The eight section flags for the state of the "Only gps data" box.
void ZEF_UpdateJob_setSectionFlags(ZEF_UpdatePlan& plan, bool onlyGps);
// A chosen sound name as the plan keeps it (100 bytes with the terminating
// zero), cut without splitting a UTF-8 character.
std::string ZEF_UpdateJob_soundName(const std::string& chosen);

// The manager's progress callback that moves the bar and rewrites the
// caption through the display's view.
ZEF_ProgressCallback ZEF_UpdateJob_writeProgress(ZEF_ProgressDisplay* display);
