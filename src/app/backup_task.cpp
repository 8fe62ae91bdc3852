/*
 * Copies parts of the connected device into memory and then writes them to one backup file. A run
 * goes through the refusal check, the hold on the device, the list of parts, the size bound, the
 * reading and the writing, in that order, and the first failure ends it with its reason. The file
 * is written only after the last part has been read, so a failed read leaves no file behind. The
 * refusal and the list of parts can also be asked for on their own, before a run.
 */
#include "app/backup_task.h"

#include <chrono>

#include "machine/machine_manager.h"
#include "zef_common/log.h"
#include "zef_common/sha256.h"

namespace {

// Null stands both for no machine and for a machine that offers no backup; callers that must tell
// them apart test the machine first.
zef::machine::DeviceBackup* backupOf(const std::shared_ptr<zef::machine::Machine>& machine) {
  return machine ? machine->deviceBackup() : nullptr;
}

std::uint64_t now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// The progress sink counts in 32 bits; a larger total is held at the maximum instead of wrapping
// to a small one.
std::uint32_t clamp32(std::uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

std::string ZEF_BackupTask_refusal(const ZEF_MachineManager* manager) {
  const auto machine = ZEF_MachineManager_current(manager);
  if (!machine || !machine->connected()) return "no device is connected";
  const zef::machine::DeviceBackup* backup = backupOf(machine);
  if (backup == nullptr)
    return "a dashcam is written by its vendor's tool and gives nothing back to read: there is "
           "nothing to back up";
  return backup->backupRefusal();
}

std::vector<ZEF_BackupPart> ZEF_BackupTask_parts(const ZEF_MachineManager* manager,
                                                 const ZEF_BackupRequest& request) {
  const auto machine = ZEF_MachineManager_current(manager);
  const zef::machine::DeviceBackup* backup = backupOf(machine);
  // The refusal is not asked here: an empty list only says that there is no machine or that it
  // offers no backup.
  if (backup == nullptr) return {};
  return backup->backupParts(request.whole, request.planned);
}

ZEF_Result<ZEF_BackupOutcome> ZEF_BackupTask_run(ZEF_MachineManager* manager,
                                                 const ZEF_BackupRequest& request) {
  if (const std::string refusal = ZEF_BackupTask_refusal(manager); !refusal.empty())
    return ZEF_Failure{refusal};
  // This handle is kept until the end of the run, so the machine stays alive while its backup
  // interface is in use.
  const auto machine = ZEF_MachineManager_current(manager);
  zef::machine::DeviceBackup* backup = backupOf(machine);
  // Another Tarnlo writing the device now would leave a backup of neither state.
  auto hold = ZEF_Machine_hold(manager);
  // The hold lasts until the function returns, so it covers listing, reading and writing the file.
  if (!hold) return ZEF_Failure{hold.error()};

  ZEF_BackupOutcome outcome;
  outcome.file = request.file;
  outcome.parts = backup->backupParts(request.whole, request.planned);
  if (outcome.parts.empty()) return ZEF_Failure{"the device names nothing to read back"};
  for (const ZEF_BackupPart& p : outcome.parts) outcome.bytes += p.length;
  // Tested before the first read, as the whole content is gathered in memory and reading is slow.
  if (outcome.bytes > ZEF_Backup_maxBytes())
    return ZEF_Failure{"the device holds more than the " +
                       std::to_string(ZEF_Backup_maxBytes() >> 20) + " MiB a backup may have"};

  ZEF_Progress* sink = &manager->progress;
  sink->mode = ZEF_PROGRESS_PER_PACKAGE;
  ZEF_Progress_setStepText(sink, request.stepText);
  ZEF_Progress_start(sink, clamp32(outcome.bytes));
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<ZEF_BackupRegionIn> regions;
  for (const ZEF_BackupPart& p : outcome.parts) {
    ZEF_LOG("back up %s[0x%X][0x%llX]", p.name.c_str(), p.address,
            static_cast<unsigned long long>(p.length));
    auto bytes = backup->readPart(p);
    // Leaving here means that no file has been started yet.
    if (!bytes) return ZEF_Failure{"reading " + p.name + ": " + bytes.error()};
    contents.push_back(std::move(*bytes));
  }
  ZEF_Progress_finish(sink);
  // contents has one entry for each part, in the same order, so i pairs them.
  for (std::size_t i = 0; i < outcome.parts.size(); ++i) {
    const ZEF_BackupPart& p = outcome.parts[i];
    regions.push_back({p.kind, p.address, p.option, p.name, contents[i]});
    // A file's length is what was read, not what the listing saw.
    outcome.parts[i].length = contents[i].size();
  }
  // Counted again from what was read: the first sum came from the listing and served the size
  // bound and the progress total.
  outcome.bytes = 0;
  for (const auto& c : contents) outcome.bytes += c.size();
  // The machine fills in what describes the device; scope, time and package belong to this request
  // and are set over it.
  outcome.header = backup->backupHeader();
  outcome.header.scope = request.whole ? ZEF_BackupScope::whole : ZEF_BackupScope::update;
  // A caller that named the file after a time passes the same time here, so that name and header
  // agree.
  outcome.header.createdAt = request.createdAt != 0 ? request.createdAt : now();
  outcome.header.package = request.package;
  if (auto written = ZEF_Backup_write(request.file, outcome.header, regions); !written)
    return ZEF_Failure{written.error()};
  return outcome;
}

ZEF_BackupPackage ZEF_BackupTask_packageOf(const std::filesystem::path& file,
                                           std::int32_t onlineVersion, std::string_view url) {
  ZEF_BackupPackage package;
  // A download is named after its URL, not the run's own file.
  const std::string_view path = url.substr(0, url.find_first_of("?#"));
  // Searched only in the part before '?' or '#', so a slash in a query does not count:
  // "dir/pack.zip?from=a/b" gives "pack.zip".
  const std::size_t slash = path.rfind('/');
  package.name = url.empty()
                     ? file.filename().string()
                     : std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  package.version = onlineVersion > 0 ? static_cast<std::uint32_t>(onlineVersion) : 0;
  // A file that cannot be read is no failure: the package then keeps its default digest.
  if (const auto digest = ZEF_Sha256_ofFile(file)) package.sha256 = *digest;
  return package;
}
