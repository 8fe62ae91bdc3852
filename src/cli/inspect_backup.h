// `tarnlo-cli inspect` on a backup file: what its header says and the
// regions it holds, as JSON (--json) and as readable text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "machine/backup_file.h"

namespace zef::cli {

class Invocation;

// {"backup": {format, kind, scope, layout, model, modelCode, firmware,
// capacity, dataDate, dataStamp, created, createdAt, clientId, package},
// "regions": [{kind, address, option, name, length, sha256}], "dataBytes"}.
nlohmann::ordered_json inspectBackupJson(const ZEF_Backup& backup);
std::string inspectBackupText(const nlohmann::ordered_json& report);

// The command's run for a file that begins with a backup's magic.
[[nodiscard]] int runInspectBackup(const Invocation& in, const std::string& name);

}  // namespace zef::cli
