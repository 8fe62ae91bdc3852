/*
 * Takes a backup before an update writes the device, and lets the user put a kept one back. Both
 * ways start from the connected device's own header, which leads to its folder in the store, so
 * only backups filed under that device's name are offered. A restore goes from the kept list to
 * the dialog's rows, a second question, the reading of the chosen file and the restore task. While
 * it writes, the command controls are off and the updating flag is set; the flag is cleared before
 * the result is shown.
 */
#include "app/backup_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/backup_task.h"
#include "app/failure_text.h"
#include "app/restore_task.h"
#include "app/update_job.h"
#include "machine/device_backup.h"
#include "machine/machine_manager.h"
#include "zef_common/clock.h"
#include "zef_common/date.h"
#include "zef_common/dir.h"
#include "zef_common/log.h"
#include "zef_common/str.h"

namespace {

constexpr char16_t kSuccessCaption[] = u"Tarnlo";

std::uint64_t now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Formats the seconds as they are; a caller who wants local time adds the offset first.
std::string dateText(std::uint64_t seconds, bool withTime) {
  ZEF_DateTime d;
  ZEF_Date_fromSeconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, 0xFFFFFFFFu)),
                       &d);
  char text[32];
  if (withTime)
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", d.year, d.month, d.day, d.hour,
                  d.minute);
  else
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.year, d.month, d.day);
  return text;
}

std::string sizeText(std::uint64_t bytes) {
  char text[32];
  // Below 1 MiB the size is rounded up, so a single byte shows as 1 KiB; from there on it has one
  // decimal, 1572864 bytes being 1.5 MiB.
  if (bytes >= (1u << 20))
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%llu KiB",
                  static_cast<unsigned long long>((bytes + 1023) / 1024));
  return text;
}

// The local zone's distance from UTC as the clock tells it now.
std::int64_t utcOffset() {
  // Signed, because a zone behind UTC gives a negative distance: five hours behind is -18000.
  return static_cast<std::int64_t>(ZEF_Clock_steady().localSeconds()) -
         static_cast<std::int64_t>(now() & 0xFFFFFFFFu);
}

// Turns a failure reason, written as a fragment, into a sentence for a box: "no device is
// connected" becomes "No device is connected." Only a first letter from a to z is changed.
std::u16string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  if (!text.empty() && text.back() != '.') text += '.';
  return ZEF_Str_toWide(text);
}

void enableCommands(const ZEF_BackupWindowContext& context) {
  // With the device gone the controls stay off, as there is nothing for them to act on.
  if (ZEF_Machine_isConnected(context.manager) == 0) return;
  for (int id : kZEF_CommandControls) context.window->setEnabled(id, true);
}

}  // namespace

// True lets the update go on, also when no backup was due or possible. False comes only from a
// backup that was tried and failed, after the user has been told, and the caller must then not
// write.
bool ZEF_BackupWindow_beforeWrite(const ZEF_BackupWindowContext& context,
                                  const ZEF_UpdatePlan& plan, const ZEF_BackupPackage& package) {
  if (context.root.empty() || context.window == nullptr) return true;
  if (const std::string refusal = ZEF_BackupTask_refusal(context.manager); !refusal.empty()) {
    // Such a device is written as it always was.
    ZEF_LOG("no backup before the write: %s", refusal.c_str());
    return true;
  }
  // The empty refusal has just shown that there is a machine with a backup interface, which is why
  // neither is tested for null below.
  const auto machine = ZEF_MachineManager_current(context.manager);
  if (machine->noStoredInfo()) {
    // Nothing written yet to go back to; its whole memory read first would
    // double the first update.
    ZEF_LOG("no backup before the write: the device holds no information yet");
    return true;
  }
  const ZEF_BackupHeader header = machine->deviceBackup()->backupHeader();
  const std::filesystem::path folder = ZEF_BackupStore_folder(context.root, header);
  ZEF_BackupRequest request;
  // Fixed once and used for both the file name and the header; two readings of the clock could
  // fall in different seconds.
  request.createdAt = now();
  request.file = ZEF_BackupStore_newFile(folder, request.createdAt);
  // Only a pointer into the plan, which outlives the call because the backup is finished before
  // this function returns.
  request.planned = &plan.deviceInfo;
  request.package = package;
  request.stepText = kZEF_BackupStepText;
  // A folder that cannot be made is turned into the same kind of result as a failed backup, so
  // that one branch below reports both.
  auto taken = ZEF_Dir_createPath(folder / "")
                   ? ZEF_BackupTask_run(context.manager, request)
                   : ZEF_Result<ZEF_BackupOutcome>(ZEF_Failure{"cannot make " + folder.string()});
  if (!taken) {
    (void)context.window->messageBox(
        ZEF_BoxOwner::mainWindow,
        ZEF_FailureBox_text(kZEF_UpdateFailed, "the backup before the write failed: " +
                                                   taken.error() + "; nothing was written"),
        context.titlePrefix, ZEF_MB_ERROR);
    context.window->setProgressText(kZEF_UpdateFailed);
    return false;
  }
  // Pruned only after the new backup is complete: a failed one costs no older backup, and the new
  // one counts towards the limits.
  const auto removed = ZEF_BackupStore_prune(folder, context.limits);
  ZEF_LOG("backup before the write: %s (%zu older ones removed)", request.file.string().c_str(),
          removed.size());
  return true;
}

// A success holds at least one backup, since an empty folder is a failure with its own text. The
// restore relies on this when it takes the size less one.
ZEF_Result<std::vector<ZEF_StoredBackup>> ZEF_BackupWindow_kept(
    const ZEF_BackupWindowContext& context) {
  if (context.root.empty()) return ZEF_Failure{"this program keeps no backups"};
  if (const std::string refusal = ZEF_BackupTask_refusal(context.manager); !refusal.empty())
    return ZEF_Failure{refusal};
  const auto machine = ZEF_MachineManager_current(context.manager);
  const ZEF_BackupHeader header = machine->deviceBackup()->backupHeader();
  std::vector<ZEF_StoredBackup> kept =
      ZEF_BackupStore_list(ZEF_BackupStore_folder(context.root, header));
  if (kept.empty())
    return ZEF_Failure{"no backup of this device is kept yet: Tarnlo keeps one before each update"};
  return kept;
}

std::u16string ZEF_BackupWindow_row(const ZEF_StoredBackup& backup, std::int64_t utcOffsetSeconds) {
  const ZEF_BackupHeader& h = backup.header;
  const std::int64_t local = static_cast<std::int64_t>(h.createdAt) + utcOffsetSeconds;
  // With the offset added, 1700000000 and an offset of 3600 show as 2023-11-14 23:13. A time near
  // 0 in a zone behind UTC would turn negative and then huge as an unsigned value, so it stops at
  // 0.
  std::string row = dateText(static_cast<std::uint64_t>(std::max<std::int64_t>(local, 0)), true);
  row += "   " + sizeText(backup.size);
  // Both 0 and all bits set mean that there is no date. A real one is shown without the offset,
  // which applies only to the creation time.
  row += "   data date " + (h.dataDate == 0 || h.dataDate == 0xFFFFFFFFu
                                ? std::string("none")
                                : dateText(h.dataDate, false));
  if (h.package) row += "   before " + h.package->name;
  return ZEF_Str_toWide(row);
}

void ZEF_BackupWindow_restore(const ZEF_BackupWindowContext& context) {
  ZEF_WindowLayer* window = context.window;
  if (window == nullptr) return;
  auto kept = ZEF_BackupWindow_kept(context);
  if (!kept) {
    (void)window->messageBox(ZEF_BoxOwner::mainWindow, sentence(kept.error()), kZEF_RestoreCaption,
                             ZEF_MB_INFORMATION);
    return;
  }
  ZEF_RestoreChoice choice;
  // Taken once for the whole list, so each row uses today's offset, even for a backup made under
  // another one.
  const std::int64_t offset = utcOffset();
  // The rows keep the order of the list, so the dialog's choice can serve as an index into it.
  for (const ZEF_StoredBackup& b : *kept) choice.rows.push_back(ZEF_BackupWindow_row(b, offset));
  choice.note = kZEF_RestoreNote;
  // Until the second question is answered with yes, leaving changes nothing: the controls are
  // still on and the flag is not set.
  if (window->runRestoreDialog(choice) != kZEF_DialogConfirmed) return;
  // The choice is held inside the list: -1 gives the first row, and 7 of 3 rows gives the last.
  const std::size_t index =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(choice.chosen, 0)), kept->size() - 1);
  const ZEF_StoredBackup& chosen = (*kept)[index];
  const std::u16string question =
      u"Put this backup back onto the device?\n" + choice.rows[index] +
      u"\nWhat the device holds now is overwritten. Writing it and reading it back take about "
      u"as long as an update: do not disconnect the device meanwhile.";
  if (window->messageBox(ZEF_BoxOwner::mainWindow, question, kZEF_RestoreCaption,
                         ZEF_MB_INFORMATION | kZEF_MB_YesNo) != ZEF_BUTTON_YES) {
    return;
  }

  // From here on, a way out that leaves the window in use has to pass enableCommands, or the
  // controls stay off.
  for (int id : kZEF_CommandControls) window->setEnabled(id, false);
  // A window closed meanwhile took the program with it: nothing is written.
  if (context.closing != nullptr && context.updating != nullptr) {
    if (!context.closing->beginWrite(*context.updating)) return;
  } else if (context.updating != nullptr) {
    // Without a closing object there is nothing to settle with, so the flag is simply set.
    context.updating->store(1);
  }
  ZEF_RestoreReport report;
  // The file is read before the device is touched; if that fails, the restore task is not called
  // and the device keeps what it holds.
  auto backup = ZEF_Backup_read(chosen.file);
  if (!backup) {
    report.reason = "the backup cannot be used: " + backup.error();
  } else {
    window->setProgressPosition(0);
    report = ZEF_RestoreTask_run(context.manager, *backup, false, kZEF_RestoreStepText);
  }
  // Cleared before any box opens, as closing the window is refused while the flag is set.
  if (context.updating != nullptr) context.updating->store(0);
  // Once closing has begun, the window gets no box, text or control change from here.
  if (context.closing != nullptr && context.closing->began()) return;

  if (report.outcome == ZEF_RestoreOutcome::restored) {
    (void)window->messageBox(ZEF_BoxOwner::mainWindow, kZEF_RestoreSucceeded, kSuccessCaption,
                             ZEF_MB_INFORMATION);
    window->setProgressText(kZEF_RestoreSucceeded);
  } else {
    (void)window->messageBox(ZEF_BoxOwner::mainWindow,
                             ZEF_FailureBox_text(kZEF_RestoreFailed, report.reason),
                             context.titlePrefix, ZEF_MB_ERROR);
    window->setProgressText(kZEF_RestoreFailed);
  }
  // Reached after success and failure alike, once the box has been answered. The status is
  // refreshed last, because the device may now hold other data than it showed before.
  enableCommands(context);
  window->refreshStatus();
}
