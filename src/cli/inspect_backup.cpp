/*
 * Reports on a backup file in two steps: the backup is read and turned into a JSON report, and
 * that report is then printed either as it is or as aligned text. The text is made from the JSON
 * and not from the backup, so both forms show the same values, and a key renamed in one function
 * must be renamed in the other. A file that cannot be read as a backup ends the command with the
 * usage exit code and the reader's reason.
 */
#include "cli/inspect_backup.h"

#include <cstdio>

#include "cli/backup_text.h"
#include "cli/command.h"
#include "cli/output.h"
#include "zef_common/path_text.h"

namespace zef::cli {

namespace {

using Json = nlohmann::ordered_json;

// Strings come out without the quotes dump would add, numbers as their digits, and null as "-".
std::string str(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

}  // namespace

Json inspectBackupJson(const ZEF_Backup& backup) {
  Json b;
  b["format"] = ZEF_BackupFormat::kVersion;
  // ordered_json keeps the order of insertion, so format is printed ahead of the header's keys.
  b.update(headerJson(backup.header));
  Json regions = Json::array();
  for (const ZEF_BackupRegion& r : backup.regions) {
    Json region = partJson({r.kind, r.address, r.length, r.option, r.name});
    region["sha256"] = ZEF_Sha256_hex(r.sha256);
    regions.push_back(std::move(region));
  }
  Json report;
  report["backup"] = b;
  report["regions"] = regions;
  report["dataBytes"] = backup.dataBytes();
  return report;
}

// The report must have the shape inspectBackupJson gives it: operator[] on a const JSON object
// does not check that a key exists.
std::string inspectBackupText(const Json& report) {
  const Json& b = report["backup"];
  std::string out;
  auto line = [&out](const char* label, const std::string& value) {
    char head[32];
    // Ten columns leave at least one blank after the longest labels used here, such as "client id"
    // with nine characters.
    std::snprintf(head, sizeof head, "%-10s", label);
    out += head + value + "\n";
  };
  line("format", str(b["format"]));
  line("kind", str(b["kind"]) + " (" + str(b["layout"]) + ")");
  line("holds", str(b["scope"]));
  line("model", str(b["model"]));
  if (!b["firmware"].is_null()) line("firmware", str(b["firmware"]));
  line("capacity", sizeText(b["capacity"].get<std::uint64_t>()));
  line("data date", b["dataDate"].is_null() ? "none (blank)" : str(b["dataDate"]));
  line("created", str(b["created"]));
  line("client id", str(b["clientId"]));
  const Json& p = b["package"];
  // A backup without a package shows "-" and gets no sha256 line. Version 0 is left out: name
  // a.kpx with version 12 gives "a.kpx (version 12)", with version 0 just "a.kpx".
  line("before", p.is_null() ? "-"
                             : str(p["name"]) + (p["version"].get<std::uint32_t>() != 0
                                                     ? " (version " + str(p["version"]) + ")"
                                                     : std::string()));
  if (!p.is_null()) line("sha256", str(p["sha256"]));
  line("regions", std::to_string(report["regions"].size()) + ", " +
                      sizeText(report["dataBytes"].get<std::uint64_t>()));
  for (const Json& r : report["regions"]) {
    char row[160];
    // The first column identifies the region: its address if it has one, with the name further
    // right, or else the name itself, with the label column left blank.
    const std::string where = r["address"].is_null() ? str(r["name"]) : str(r["address"]);
    const std::string label = r["address"].is_null() ? std::string() : str(r["name"]);
    std::snprintf(row, sizeof row, "  %-12s %10s  %-14s %s\n", where.c_str(),
                  std::to_string(r["length"].get<std::uint64_t>()).c_str(), label.c_str(),
                  str(r["sha256"]).c_str());
    out += row;
  }
  return out;
}

int runInspectBackup(const Invocation& in, const std::string& name) {
  auto backup = ZEF_Backup_read(ZEF_Path_fromUtf8(name));
  if (!backup)
    return in.fail(kExitUsage, name + ": a backup that cannot be used: " + backup.error());
  const Json report = inspectBackupJson(*backup);
  if (in.has("json")) {
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw.
    printResult("%s\n", report.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    // The report does not hold the file's name, so it is printed here, with its label padded by
    // hand to the ten columns of the lines below it.
    printResult("backup    %s\n%s", name.c_str(), inspectBackupText(report).c_str());
  }
  return kExitOk;
}

}  // namespace zef::cli
