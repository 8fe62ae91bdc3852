// A file-mode disk device's data files for a backup and a restore: read
// whole without following a link, put back whole with the writer's file
// write and read back from the drive.
#include <algorithm>
#include <limits>
#include <system_error>

#include "machine/disk/disk_backup_plan.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/disk_writer.h"
#include "machine/disk/drive_file.h"
#include "zef_common/log.h"
#include "zef_common/nolink_file.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string ZEF_MachineDisk::backupRefusal() const {
  if (!connected()) return "the device is not connected";
  if (toolRunning()) return "the Jieli tool is flashing the device";
  if (commandMode())
    return "a disk device in command mode takes its data as command frames and gives none of it "
           "back: there is nothing to read back";
  return {};
}

ZEF_BackupHeader ZEF_MachineDisk::backupHeader() const {
  const ZEF_DiskRecords r = records();
  ZEF_BackupHeader h;
  h.kind = ZEF_BackupKind::disk;
  h.layout = r.commandMode;
  h.model = r.info.modelCode();
  h.capacity = r.info.capacity();
  h.dataDate = r.info.gpsStamp();
  if (r.commandMode) {
    ZEF_BackupClientId id;
    std::copy(r.client.begin(), r.client.end(), id.begin());
    h.clientId = id;
  }
  return h;
}

std::vector<ZEF_BackupPart> ZEF_MachineDisk::backupParts(bool whole,
                                                         const ZEF_DeviceInfo* /*planned*/) const {
  // A file-mode write empties the drive whatever the package holds.
  const std::filesystem::path drive = root();
  std::vector<ZEF_BackupPart> parts;
  for (const std::string& name : ZEF_DiskBackup_files(drive, whole)) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(drive / name, ec);
    parts.push_back({ZEF_BackupRegionKind::file, 0, ec ? 0 : size, 0, name});
  }
  return parts;
}

ZEF_Result<void> ZEF_MachineDisk::fits(std::span<const ZEF_BackupPart> parts) const {
  const std::filesystem::path drive = root();
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(drive, ec);
  // A drive that says nothing of its room is tried.
  if (ec) return {};
  // The files being replaced give their room back.
  std::uint64_t room = space.available;
  std::uint64_t need = 0;
  for (const ZEF_BackupPart& p : parts) {
    need += p.length;
    if (ZEF_NoLink_isFile(drive / p.name) == 1) {
      const std::uint64_t size = std::filesystem::file_size(drive / p.name, ec);
      if (!ec) room += size;
    }
  }
  if (need <= room) return {};
  return ZEF_Failure{"larger than the device: its files take " + std::to_string(need) +
                     " bytes, the drive has room for " + std::to_string(room)};
}

ZEF_Result<std::vector<std::uint8_t>> ZEF_MachineDisk::readPart(const ZEF_BackupPart& part) {
  if (part.kind != ZEF_BackupRegionKind::file || !ZEF_Backup_isFileName(part.name))
    return ZEF_Failure{"a disk device has no such part"};
  auto bytes = zef::disk::readWhole(root() / part.name, ZEF_Backup_maxBytes());
  if (!bytes) return ZEF_Failure{part.name + " could not be read from the drive"};
  ZEF_Progress_advance(
      progress, static_cast<std::uint32_t>(std::min<std::size_t>(bytes->size(), 0xFFFFFFFFu)));
  return std::move(*bytes);
}

ZEF_Result<void> ZEF_MachineDisk::restorePart(const ZEF_BackupPart& part,
                                              std::span<const std::uint8_t> bytes) {
  if (part.kind != ZEF_BackupRegionKind::file || !ZEF_Backup_isFileName(part.name))
    return ZEF_Failure{"a disk device has no such part"};
  ZEF_LOG("restore %s[0x%zX]", part.name.c_str(), bytes.size());
  ZEF_WriteFailure failure;
  const ZEF_WriteOptions options{true, &failure};
  zef::disk::Writer writer(*this, &options);
  if (writer.file(root() / part.name, bytes, false)) return {};
  if (!failure.verify) return ZEF_Failure{part.name + " could not be written to the drive"};
  if (failure.readBack) return ZEF_Failure{part.name + " could not be read back from the drive"};
  return ZEF_Failure{part.name + " reads back other bytes from offset " +
                     std::to_string(failure.differsAt) + " than were written"};
}

ZEF_Result<void> ZEF_MachineDisk::finishRestore(std::span<const ZEF_BackupPart> restored) {
  const std::filesystem::path drive = root();
  for (std::string_view name : kZEF_DiskDataFiles) {
    const bool held = std::any_of(restored.begin(), restored.end(),
                                  [&](const ZEF_BackupPart& p) { return sameName(p.name, name); });
    if (held || ZEF_NoLink_isFile(drive / name) != 1) continue;
    std::error_code ec;
    std::filesystem::remove(drive / name, ec);
    if (ec) return ZEF_Failure{std::string(name) + " could not be removed from the drive"};
  }
  if (!query(0)) return ZEF_Failure{"the drive could not be read again"};
  return {};
}

std::uint64_t ZEF_MachineDisk::restorePiece() const {
  return std::numeric_limits<std::uint64_t>::max();
}
