/*
 * Decides whether a backup may go onto the connected device, then writes it there region by
 * region. The run repeats the check itself, takes the hold on the device, and only then starts the
 * progress sink and writes. Regions are cut into pieces of the size the device gives, with a stop
 * looked for before each piece. Once all are written, the device finishes the restore from the
 * list of whole regions.
 */
#include "app/restore_task.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/device_backup.h"
#include "machine/machine_manager.h"
#include "zef_common/log.h"

namespace {

std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string modelText(std::uint32_t code) {
  return code == 0 ? "none (blank)" : ZEF_Backup_modelText(code);
}

bool blank(const ZEF_BackupClientId& id) {
  return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// A blank client area names no brand yet (the device check stamps one at
// the next connection), so it differs from none.
bool clientsDiffer(const std::optional<ZEF_BackupClientId>& a,
                   const std::optional<ZEF_BackupClientId>& b) {
  if (a.has_value() != b.has_value()) return true;
  // Both ids are present or both absent here, so testing a covers b. Two absent ids match, and a
  // blank one matches any other id.
  if (!a || blank(*a) || blank(*b)) return false;
  return *a != *b;
}

ZEF_BackupPart partOf(const ZEF_BackupRegion& r) {
  return {r.kind, r.address, r.length, r.option, r.name};
}

std::uint32_t clamp32(std::uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

ZEF_Result<ZEF_RestoreCheck> ZEF_RestoreTask_check(const ZEF_MachineManager* manager,
                                                   const ZEF_Backup& backup, bool force) {
  const auto machine = ZEF_MachineManager_current(manager);
  if (!machine || !machine->connected()) return ZEF_Failure{"no device is connected"};
  zef::machine::DeviceBackup* device = machine->deviceBackup();
  if (device == nullptr)
    return ZEF_Failure{"a dashcam is written by its vendor's tool: a backup cannot go onto it"};
  if (const std::string refusal = device->backupRefusal(); !refusal.empty())
    return ZEF_Failure{refusal};
  const ZEF_BackupHeader now = device->backupHeader();
  const ZEF_BackupHeader& was = backup.header;
  if (was.kind != now.kind)
    return ZEF_Failure{"a backup of a " + std::string(ZEF_Backup_kindName(was.kind)) +
                       " device cannot go onto a " + std::string(ZEF_Backup_kindName(now.kind)) +
                       " device"};
  ZEF_RestoreCheck check;
  // A device whose records are gone says no model; a restore cut off in
  // them must still be finished by the next one.
  check.unknownModel = now.model == 0 && was.model != 0;
  check.otherDevice =
      (was.model != now.model && !check.unknownModel) || clientsDiffer(was.clientId, now.clientId);
  if (check.otherDevice && !force)
    return ZEF_Failure{"a backup of another device (model " + modelText(was.model) +
                       ", client id " + ZEF_Backup_clientText(was.clientId) +
                       "; this device: model " + modelText(now.model) + ", client id " +
                       ZEF_Backup_clientText(now.clientId) + "); --force puts it on all the same"};
  std::vector<ZEF_BackupPart> parts;
  for (const ZEF_BackupRegion& r : backup.regions) parts.push_back(partOf(r));
  // Asked for all regions together and also when forced: force lifts only the model and client id
  // refusal above.
  if (auto fits = device->fits(parts); !fits) return ZEF_Failure{fits.error()};
  return check;
}

ZEF_RestoreReport ZEF_RestoreTask_run(ZEF_MachineManager* manager, const ZEF_Backup& backup,
                                      bool force, std::u16string_view stepText) {
  ZEF_RestoreReport report;
  auto check = ZEF_RestoreTask_check(manager, backup, force);
  if (!check) {
    report.outcome = ZEF_RestoreOutcome::refused;
    report.reason = check.error();
    return report;
  }
  const auto machine = ZEF_MachineManager_current(manager);
  zef::machine::DeviceBackup* device = machine->deviceBackup();
  auto hold = ZEF_Machine_hold(manager);
  if (!hold) {
    report.outcome = ZEF_RestoreOutcome::refused;
    report.reason = hold.error();
    return report;
  }

  ZEF_Progress* sink = &manager->progress;
  sink->mode = ZEF_PROGRESS_PER_PACKAGE;
  ZEF_Progress_setStepText(sink, stepText);
  // A 3 GiB backup makes 6 GiB of work, which is held at 4294967295 instead of wrapping to 2 GiB.
  ZEF_Progress_start(sink, clamp32(backup.dataBytes() * 2));
  // At least 1: a piece of 0 would make n 0, and the break below would count the region as done
  // with nothing written.
  const std::uint64_t piece = std::max<std::uint64_t>(device->restorePiece(), 1);
  std::vector<ZEF_BackupPart> restored;
  for (const ZEF_BackupRegion& region : backup.regions) {
    const ZEF_BackupPart whole = partOf(region);
    const auto bytes = backup.bytes(region);
    // A file goes back whole; memory in pieces, so that a stop waits only for one.
    for (std::uint64_t done = 0; done < region.length || (region.length == 0 && done == 0);) {
      if (ZEF_Progress_stopRequested(sink)) {
        report.outcome = ZEF_RestoreOutcome::stopped;
        report.reason =
            "stopped before " + region.name +
            (region.kind == ZEF_BackupRegionKind::memory ? " at " + hex(region.address + done)
                                                         : std::string()) +
            ": the device holds part of the backup; restore it again to finish";
        return report;
      }
      ZEF_BackupPart part = whole;
      // For 10 bytes at address 0x1000 with a piece of 4, the calls cover 0x1000, 0x1004 and
      // 0x1008 with lengths 4, 4 and 2.
      const std::uint64_t n = std::min(piece, region.length - done);
      part.address = static_cast<std::uint32_t>(region.address + done);
      part.length = n;
      auto put = device->restorePart(
          part, bytes.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(n)));
      if (!put) {
        report.outcome = ZEF_RestoreOutcome::failed;
        report.reason = "restoring " + region.name + ": " + put.error();
        return report;
      }
      done += n;
      // An empty region gets one call with no bytes and leaves here; done stays 0, so the loop
      // condition alone would repeat it forever.
      if (n == 0) break;
    }
    // Reached only after the region's last piece, so one cut short by a stop or a failure is not
    // counted.
    restored.push_back(whole);
    ++report.regionsDone;
  }
  // If this fails, regionsDone already equals the number of regions, so that count alone does not
  // show success.
  if (auto finished = device->finishRestore(restored); !finished) {
    report.outcome = ZEF_RestoreOutcome::failed;
    report.reason = finished.error();
    return report;
  }
  // Stopped and failed runs return before this, so the finish is reported only for a complete
  // restore.
  ZEF_Progress_finish(sink);
  report.outcome = ZEF_RestoreOutcome::restored;
  return report;
}
