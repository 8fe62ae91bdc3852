// Taking a backup of the connected device: the parts of it an update would
// overwrite (or all of it) read through the machine's DeviceBackup, the
// device held against another Tarnlo while they are read, and the backup
// file written under a name of its own and renamed once complete. Reading
// takes about as long as writing does over HID. Used by tarnlo-cli backup,
// update --backup and the desktop program's backup before each write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backup_file.h"
#include "machine/device_backup.h"
#include "package/device_records.h"
#include "zef_common/result.h"

struct ZEF_MachineManager;
struct Package;

struct ZEF_BackupRequest {
  std::filesystem::path file;
  bool whole = false;
  // The plan's copy of the information of the package about to be written:
  // the backup covers where that one writes too.
  const ZEF_DeviceInfo* planned = nullptr;
  std::optional<ZEF_BackupPackage> package;
  // Seconds since 1970 (UTC); 0: now.
  std::uint64_t createdAt = 0;
  // What the progress caption shows the reading as (the sink's step text).
  std::u16string stepText;
};

struct ZEF_BackupOutcome {
  std::filesystem::path file;
  ZEF_BackupHeader header;
  std::vector<ZEF_BackupPart> parts;
  std::uint64_t bytes = 0;
};

// Why the connected device cannot be backed up (none connected, a dashcam,
// a disk device in command mode, ...); empty when it can.
[[nodiscard]] std::string ZEF_BackupTask_refusal(const ZEF_MachineManager* manager);

// The parts a request would read, and their bytes (what a caller tells
// the user before it starts).
[[nodiscard]] std::vector<ZEF_BackupPart> ZEF_BackupTask_parts(const ZEF_MachineManager* manager,
                                                               const ZEF_BackupRequest& request);

// Reads the parts with the manager's progress sink counting their bytes and
// writes the file; nothing is left at the file's name when it fails.
[[nodiscard]] ZEF_Result<ZEF_BackupOutcome> ZEF_BackupTask_run(ZEF_MachineManager* manager,
                                                               const ZEF_BackupRequest& request);

// The package a backup came before: its name (the last part of the URL it
// was downloaded from, else the file's), the online version when known, and
// the SHA-256 of its file.
[[nodiscard]] ZEF_BackupPackage ZEF_BackupTask_packageOf(const std::filesystem::path& file,
                                                         std::int32_t onlineVersion,
                                                         std::string_view url = {});
