// How tarnlo-cli shows backups (backup, restore, inspect): sizes, dates, the
// device a backup is of, and a header and a part as JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "machine/backup_file.h"
#include "machine/device_backup.h"

namespace zef::cli {

// Why a backup cannot be written at `file` (a folder, a folder that does
// not exist); empty when it can.
std::string backupTargetProblem(const std::filesystem::path& file);

// "4096 bytes", or "8388608 bytes (8.0 MiB)" from 1 MiB on.
std::string sizeText(std::uint64_t bytes);
// "2021-06-15", with the time "2024-01-02 03:04:05 UTC"; null for 0 or a
// time past 2106.
nlohmann::ordered_json dateJson(std::uint64_t seconds, bool withTime);
// "RQ17 (hid)", "a blank device (hid)".
std::string deviceName(const ZEF_BackupHeader& header);
// {kind, scope, layout, model, modelCode, firmware, capacity, dataDate,
// dataStamp, created, createdAt, clientId, package}.
nlohmann::ordered_json headerJson(const ZEF_BackupHeader& header);
// {kind, address, option, name, length}: a file has no address or option.
nlohmann::ordered_json partJson(const ZEF_BackupPart& part);

}  // namespace zef::cli
