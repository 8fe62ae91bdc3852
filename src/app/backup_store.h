// The backups the desktop program keeps by itself before each write: one
// folder per device, named MODEL-CLIENT, in the user's state folder
// (ZEF_Path_stateHome()/backups), holding the newest few backups within a
// size bound. Only files that read as backups are listed or removed; what
// else a user puts there is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/backup_file.h"

struct ZEF_BackupStoreLimits {
  std::size_t keep;
  std::uint64_t maxBytes;
};

// The build's limits (TARNLO_BACKUPS_KEPT, TARNLO_BACKUPS_MAX_BYTES).
ZEF_BackupStoreLimits ZEF_BackupStore_limits();

struct ZEF_StoredBackup {
  std::filesystem::path file;
  std::uint64_t size = 0;
  ZEF_BackupHeader header;
};

// ZEF_Path_stateHome()/backups; empty when there is no state folder.
std::filesystem::path ZEF_BackupStore_root();

// "RQ17-TOLV": the model code's characters and the client id's brand code,
// each kept to letters, digits, '-' and '_' (any other character becomes
// '_'); "blank" for a model code 0, this build's brand for a blank client id
// (the device check stamps it at the next connection), "none" for a device
// without a client id.
std::string ZEF_BackupStore_deviceName(const ZEF_BackupHeader& header);

// root/MODEL-CLIENT for the device the header names.
std::filesystem::path ZEF_BackupStore_folder(const std::filesystem::path& root,
                                             const ZEF_BackupHeader& header);

// A name for a new backup in the folder that nothing holds yet:
// YYYYMMDD-HHMMSS.tbk of createdAt (UTC), "-2", "-3"... added when taken.
std::filesystem::path ZEF_BackupStore_newFile(const std::filesystem::path& folder,
                                              std::uint64_t createdAt);

// The backups in the folder whose headers read, newest first (by creation
// time, then by name).
std::vector<ZEF_StoredBackup> ZEF_BackupStore_list(const std::filesystem::path& folder);

// Removes all but the newest `keep` backups, then the oldest of those left
// while they take more than maxBytes (the newest always stays), and partial
// files a write left behind more than a day ago. The files removed.
std::vector<std::filesystem::path> ZEF_BackupStore_prune(const std::filesystem::path& folder,
                                                         const ZEF_BackupStoreLimits& limits);
