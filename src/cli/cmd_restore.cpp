// tarnlo-cli restore: a backup put back onto the device it was taken of,
// each region written with the device's own commands and read back; the
// device's records end as the backup held them.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/restore_task.h"
#include "cli/backup_text.h"
#include "cli/command.h"
#include "cli/device_progress.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/write_guard.h"
#include "hosts/device_text.h"
#include "machine/machine_manager.h"
#include "zef_common/path_text.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace zef::cli;

// "the backup of RQ17 (hid) taken 2024-01-02 03:04:05 UTC, data date
// 2021-06-15: 4 regions, 221184 bytes"
std::string backupText(const ZEF_Backup& backup) {
  const ZEF_BackupHeader& h = backup.header;
  const Json created = dateJson(h.createdAt, true);
  const Json data = dateJson(h.dataDate, false);
  return "the backup of " + deviceName(h) + " taken " +
         (created.is_null() ? std::string("at an unknown time") : created.get<std::string>()) +
         ", data date " + (data.is_null() ? std::string("none") : data.get<std::string>()) + ": " +
         std::to_string(backup.regions.size()) + " regions, " + sizeText(backup.dataBytes());
}

bool confirmed(const std::string& deviceText, const ZEF_Backup& backup, bool otherDevice,
               bool unknownModel) {
  std::string text = "About to put back onto " + deviceText + "\n  " + backupText(backup) + "\n";
  if (otherDevice) text += "It was taken of another device (--force).\n";
  if (unknownModel)
    text +=
        "The device holds no information (blank, or a restore was cut off): it is taken as "
        "the backup's device.\n";
  text +=
      "What the device holds now is overwritten. Writing and reading back take about twice as "
      "long as the backup took.\nInterrupting leaves the device half restored; restoring again "
      "finishes it.\n";
  printNote("%s", text.c_str());
  std::fprintf(stderr, "Restore it? [y/N] ");
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

int runRestore(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  const std::string& file = in.positionals()[0];
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());
  // A backup that fails a check is refused before the device is touched.
  auto backup = ZEF_Backup_read(ZEF_Path_fromUtf8(file));
  if (!backup)
    return in.fail(kExitUsage, file + ": a backup that cannot be used: " + backup.error());

  DeviceProgress progress;
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create(progress.callback());
  if (const auto failed = connectFailure(in, *device, manager.get())) return *failed;

  const bool force = in.has("force");
  auto check = ZEF_RestoreTask_check(manager.get(), *backup, force);
  if (!check) return in.fail(kExitFailure, check.error() + "; nothing was written");
  const bool ask = ::isatty(STDIN_FILENO) == 1 && !in.has("yes") && progressIsTerminal();
  if (ask && !confirmed(*deviceText, *backup, check->otherDevice, check->unknownModel)) {
    printReason("restore", "not confirmed: nothing was written");
    return kExitDialogClosed;
  }

  if (!ask && check->unknownModel)
    printNote(
        "the device holds no information (blank, or a restore was cut off): it is taken "
        "as the backup's device\n");
  // The first interrupt waits for the piece being written, as an update's does.
  WriteInterrupt interrupt;
  interrupt.writing();
  manager->progress.stopRequested = [] { return WriteInterrupt::requested(); };
  const ZEF_RestoreReport report = ZEF_RestoreTask_run(manager.get(), *backup, force);
  progress.window().finishProgress();
  const bool restored = report.outcome == ZEF_RestoreOutcome::restored;
  if (in.has("json")) {
    const Json j = {{"restored", restored},
                    {"file", file},
                    {"regions", report.regionsDone},
                    {"of", backup->regions.size()},
                    {"bytes", backup->dataBytes()},
                    {"reason", restored ? Json(nullptr) : Json(report.reason)}};
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else if (restored) {
    printResult("restored %s onto %s: %zu regions, %s\n", file.c_str(), deviceText->c_str(),
                report.regionsDone, sizeText(backup->dataBytes()).c_str());
  }
  if (restored) return kExitOk;
  printReason("restore", report.reason);
  if (report.outcome == ZEF_RestoreOutcome::failed)
    printReason("restore",
                "the device may hold part of the backup; restore it again once it answers");
  return kExitFailure;
}

const Registration reg{{
    .name = "restore",
    .summary = "put a backup back onto the device it was taken of",
    .usage = "--device DEV FILE [--force] [--yes] [--json]",
    .description =
        "Writes every region of the backup back with the device's own commands (HID:\n"
        "erase and write, a disk device in file mode: its files) and reads each back to\n"
        "compare; the device's records end as the backup held them. Refused, with nothing\n"
        "written: a backup that is cut short, altered or fails a check, one of another\n"
        "kind or larger than the device, and one of another device (its model or client\n"
        "id differ) unless --force. A terminal is asked first (--yes does not ask).\n"
        "Writing and reading back take about twice as long as the backup took. The first\n"
        "Ctrl-C stops at the end of the piece being written (at most 64 KiB); the device\n"
        "then holds part of the backup, and restoring again brings it back.",
    .options = {{"device", 'd', "DEV", "the device to write (see the device texts below)"},
                {"force", 0, "", "put back a backup of another device (model or client id)"},
                {"yes", 'y', "", "write without asking (a terminal is asked; a script is not)"},
                {"json", 0, "", "print the outcome as JSON"}},
    .minPositionals = 1,
    .maxPositionals = 1,
    .exitCodes = {{kExitOk, "the device holds what the backup held"},
                  {kExitFailure,
                   "refused (another device, another kind, larger than the device), the\n"
                   "     write failed or was interrupted (the device holds part of the\n"
                   "     backup), or another Tarnlo is using the device"},
                  {kExitUsage,
                   "unusable arguments, a backup that fails a check, or no such device"},
                  {kExitDialogClosed, "not confirmed; nothing was written"}},
    .sections = {kDeviceTextsHelp},
    .run = &runRestore,
}};

}  // namespace
