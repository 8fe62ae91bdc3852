// The Update job: what the Update button starts. It takes the chosen package
// file or downloads the newest one, loads it, checks the brand, checks it
// against the connected machine, lets the user narrow the gps data or pick
// countries and a sound where the check asks for it, writes it through the
// machine manager and reports the outcome in a message box and in the
// progress frame's caption. It keeps no state between runs and reaches the
// window only through the window layer, so the desktop program, tarnlo-cli
// and the tests run the same job.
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
#include "machine/progress.h"
#include "package/update_plan.h"

struct Package;
struct ZEF_MachineManager;

// What the job works with besides the machine manager; all of it outlives
// the job.
struct ZEF_UpdateJobContext {
  // The device it writes; null: none (the job fails as with no machine).
  ZEF_MachineManager* manager = nullptr;
  ZEF_WindowLayer* window = nullptr;
  // Counters and clock of the download progress (its window is `window`).
  ZEF_ProgressDisplay* display = nullptr;
  const ZEF_OnlineState* online = nullptr;
  // 1 while the job writes: the main window refuses to close and ignores
  // arrivals meanwhile.
  std::atomic<int>* updating = nullptr;
  // The program's close: the write begins only through it, and a job that
  // closing ended (its download stopped, or its write never begun) shows
  // nothing. Null: nothing closes the job (tarnlo-cli).
  ZEF_Closing* closing = nullptr;
  // The error boxes' caption: the program's name and version.
  std::u16string titlePrefix;
  // The Province dialog's map; null: none.
  const ZEF_ProvinceMap* provinceMap = nullptr;
  // Where the tool bundle goes; empty: the temporary folder.
  std::filesystem::path toolFolder;
  // Set by the job to the folder it unpacked a tool bundle into: the one
  // folder closing the window deletes.
  std::filesystem::path unpackedToolFolder;
  // Asked once the check allows the write, before anything is written, with
  // the plan and package the write will take; false ends the job there as a
  // closed dialog does (nothing shown, nothing written). Empty: write.
  std::function<bool(const ZEF_UpdatePlan&, const Package&)> beforeWrite;
  // Read back what was written and compare it with what the device should
  // hold (tarnlo-cli update --verify; the desktop program takes
  // ZEF_UpdateJob_verifyWanted()).
  bool verify = false;
};

// The environment variable that asks the desktop program to verify every
// write: TARNLO_VERIFY=1 (also "yes", "on", "true").
inline constexpr char kZEF_VerifyVariable[] = "TARNLO_VERIFY";
// Whether the environment asks for verified writes.
[[nodiscard]] bool ZEF_UpdateJob_verifyWanted();

// How one run ended.
enum class ZEF_UpdateOutcome { succeeded, failed, dialogClosed };

struct ZEF_UpdateReport {
  ZEF_UpdateOutcome outcome = ZEF_UpdateOutcome::failed;
  // The message box text ("Update Successfully!", "Update Failed!  -4", …);
  // empty when a dialog was closed and nothing was shown.
  std::u16string message;
  int resultCode = 0;
  // Why it failed, in plain words, where the message alone does not say:
  // the device in use by another Tarnlo, a device that stopped answering
  // while it was read, the write step that failed and its address, what a
  // verify found. Empty otherwise.
  std::string reason;
};

// The job, on the calling thread; its report says what the user was shown.
[[nodiscard]] ZEF_UpdateReport ZEF_UpdateJob_execute(ZEF_UpdateJobContext& context);
// The thread body: the job, then 0 (a fire-and-forget thread).
int ZEF_UpdateJob_run(ZEF_UpdateJobContext& context);

// The Province dialog over the region-size table; 1 when confirmed (the new
// check result in *result), 0 when closed.
[[nodiscard]] int ZEF_UpdateJob_chooseRegions(ZEF_UpdateJobContext& context, ZEF_UpdatePlan* plan,
                                              const Package* package, int* result);
// The data and sound dialog; 1 when confirmed (new check result in *result).
[[nodiscard]] int ZEF_UpdateJob_chooseData(ZEF_UpdateJobContext& context, const Package* package,
                                           ZEF_UpdatePlan* plan, int* result);
// Fetches the matched profile's tool bundle and checks again; 512 when the
// bundle cannot be had or prepared.
[[nodiscard]] int ZEF_UpdateJob_fetchToolBundle(ZEF_UpdateJobContext& context, ZEF_UpdatePlan* plan,
                                                const Package* package);

// Whether the job takes a package of this client block: its first four bytes
// are the build's brand code, or the build's brand is blank.
[[nodiscard]] bool ZEF_UpdateJob_brandAccepts(const Package& package);

// The eight section flags for the state of the "Only gps data" box.
void ZEF_UpdateJob_setSectionFlags(ZEF_UpdatePlan& plan, bool onlyGps);
// A chosen sound name as the plan keeps it (100 bytes with the terminating
// zero), cut without splitting a UTF-8 character.
std::string ZEF_UpdateJob_soundName(const std::string& chosen);

// The manager's progress callback that moves the bar and rewrites the
// caption through the display's window.
ZEF_ProgressCallback ZEF_UpdateJob_writeProgress(ZEF_ProgressDisplay* display);
