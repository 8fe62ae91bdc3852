// tarnlo-cli backup: what an update would overwrite in a device (or all of
// it) read back into a backup file, which `restore` puts back.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/backup_task.h"
#include "cli/backup_text.h"
#include "cli/command.h"
#include "cli/device_progress.h"
#include "cli/help.h"
#include "cli/output.h"
#include "hosts/device_text.h"
#include "machine/machine_manager.h"
#include "zef_common/path_text.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace zef::cli;

int runBackup(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  const std::string* output = in.value("output");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  if (output == nullptr) return in.usageError("no backup file (-o FILE)");
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());
  if (const std::string problem = backupTargetProblem(ZEF_Path_fromUtf8(*output)); !problem.empty())
    return in.fail(kExitUsage, *output + ": " + problem);

  DeviceProgress progress;
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create(progress.callback());
  if (const auto failed = connectFailure(in, *device, manager.get())) return *failed;
  if (const std::string refusal = ZEF_BackupTask_refusal(manager.get()); !refusal.empty())
    return in.fail(kExitFailure, refusal);

  ZEF_BackupRequest request;
  request.file = ZEF_Path_fromUtf8(*output);
  request.whole = in.has("all");
  std::uint64_t bytes = 0;
  for (const ZEF_BackupPart& p : ZEF_BackupTask_parts(manager.get(), request)) bytes += p.length;
  printNote("reading %s from %s (reading takes about as long as writing)\n",
            sizeText(bytes).c_str(), deviceText->c_str());
  auto outcome = ZEF_BackupTask_run(manager.get(), request);
  progress.window().finishProgress();
  if (!outcome) return in.fail(kExitFailure, outcome.error() + "; no backup was written");

  if (in.has("json")) {
    Json regions = Json::array();
    for (const ZEF_BackupPart& p : outcome->parts) regions.push_back(partJson(p));
    const Json j = {{"file", ZEF_Path_toUtf8(outcome->file)},
                    {"device", headerJson(outcome->header)},
                    {"regions", regions},
                    {"bytes", outcome->bytes}};
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printResult("backup of %s written to %s: %zu regions, %s\n",
                deviceName(outcome->header).c_str(), ZEF_Path_toUtf8(outcome->file).c_str(),
                outcome->parts.size(), sizeText(outcome->bytes).c_str());
  }
  return kExitOk;
}

const Registration reg{{
    .name = "backup",
    .summary = "read what an update would overwrite in a device into a backup file",
    .usage = "--device DEV -o FILE [--all] [--json]",
    .description = "Reads back what an update writes: on a HID device the boot code, the program,\n"
                   "the sectors of its records (settings block, main settings, client id) and its\n"
                   "data regions as its layout places them, or with --all its whole memory; on a\n"
                   "disk device in file mode its data files (with --all every file in the drive's\n"
                   "root). A disk device in command mode and a dashcam give nothing back to read\n"
                   "and are refused. A package that places its data further than the device's\n"
                   "present layout writes beyond that: `update --backup`, which knows the\n"
                   "package, or --all covers it. Reading takes about as long as writing: over\n"
                   "HID some two minutes for 8 MiB. The file is written under a name of its own\n"
                   "beside FILE and renamed when complete; `restore` puts it back, `inspect`\n"
                   "shows it.",
    .options = {{"device", 'd', "DEV", "the device to read (see the device texts below)"},
                {"output", 'o', "FILE", "the backup file to write"},
                {"all", 0, "", "the whole memory (HID) or every file of the drive's root (disk)"},
                {"json", 0, "", "print what was written as JSON"}},
    .exitCodes = {{kExitOk, "the backup was written"},
                  {kExitFailure,
                   "the device cannot be backed up (the reason says why), it stopped\n"
                   "     answering, another Tarnlo is using it, or the file could not be\n"
                   "     written; no backup file is left"},
                  {kExitUsage, "unusable arguments, an unusable FILE or no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runBackup,
}};

}  // namespace
