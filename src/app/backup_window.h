// The desktop program's backups, as its window runs them. Before each write
// the Update job's beforeWrite keeps a backup of what the write overwrites
// in the device's folder of the user's state folder (app/backup_store.h),
// the newest three per device; a device with nothing to read back (a
// dashcam, a disk device in command mode) or nothing written yet (no
// stored information) is written without one, and a backup that fails
// stops the update before anything is written. The
// window's "Restore previous data…" lists the device's kept backups (date,
// size, the data date each holds), asks, and puts the chosen one back with
// the progress, the box and the status refresh of an update. Reading takes
// about as long as writing over HID: the dialog and the question say so.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup_store.h"
#include "app/closing.h"
#include "app/window_layer.h"
#include "package/update_plan.h"
#include "zef_common/result.h"

struct ZEF_MachineManager;
struct ZEF_ProgressDisplay;

inline constexpr char16_t kZEF_RestoreMenuText[] = u"Restore previous data\u2026";
inline constexpr char16_t kZEF_RestoreCaption[] = u"Restore previous data";
inline constexpr char16_t kZEF_RestoreSucceeded[] = u"Restore Successfully!";
inline constexpr char16_t kZEF_RestoreFailed[] = u"Restore Failed!";
// What the dialog says above the list.
inline constexpr char16_t kZEF_RestoreNote[] =
    u"Before each update Tarnlo keeps what the update overwrites, the last three per device. "
    u"Putting one back writes it with the device's own commands and reads it back: that takes "
    u"about as long as an update, and over HID reading alone takes as long as writing.";
// The progress caption's step while a backup is read and while one is put back.
inline constexpr char16_t kZEF_BackupStepText[] = u"backup ";
inline constexpr char16_t kZEF_RestoreStepText[] = u"restore ";

// What the window's backups work with; all of it outlives a run.
struct ZEF_BackupWindowContext {
  ZEF_WindowLayer* window = nullptr;
  ZEF_MachineManager* manager = nullptr;
  // The user's backups (ZEF_BackupStore_root()); empty: none are kept or offered.
  std::filesystem::path root;
  ZEF_BackupStoreLimits limits = ZEF_BackupStore_limits();
  std::atomic<int>* updating = nullptr;
  ZEF_Closing* closing = nullptr;
  // The failure boxes' caption.
  std::u16string titlePrefix;
};

// The Update job's beforeWrite in the desktop program: the backup into the
// device's folder, then its pruning. True: write (also when nothing is kept
// for this device). False, after a box that says why: nothing is written.
[[nodiscard]] bool ZEF_BackupWindow_beforeWrite(const ZEF_BackupWindowContext& context,
                                                const ZEF_UpdatePlan& plan,
                                                const ZEF_BackupPackage& package);

// The kept backups of the connected device, newest first; why none can be
// offered (no device, one with nothing to read back, none kept yet).
[[nodiscard]] ZEF_Result<std::vector<ZEF_StoredBackup>> ZEF_BackupWindow_kept(
    const ZEF_BackupWindowContext& context);

// A row of the dialog: "2024-01-02 03:04  216 KiB  data date 2021-06-15  before demo.kpx",
// the time in the local zone `utcOffsetSeconds` east of UTC.
std::u16string ZEF_BackupWindow_row(const ZEF_StoredBackup& backup, std::int64_t utcOffsetSeconds);

// "Restore previous data…" on a worker thread: the dialog, the question,
// the restore, the box; the commands come back while a machine is
// connected, and the status is refreshed.
void ZEF_BackupWindow_restore(const ZEF_BackupWindowContext& context);
