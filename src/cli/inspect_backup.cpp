#include "cli/inspect_backup.h"

#include <cstdio>

#include "cli/command.h"
#include "cli/output.h"
#include "zef_common/date.h"

namespace zef::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The model code's four characters up to the first zero.
std::string modelText(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i));
    if (c == 0) break;
    text.push_back(c >= 0x20 && c <= 0x7E ? c : '?');
  }
  return text;
}

Json dateOf(std::uint64_t seconds, bool withTime) {
  if (seconds == 0 || seconds >= 0xFFFFFFFFull) return nullptr;
  ZEF_DateTime d;
  ZEF_Date_fromSeconds(static_cast<std::uint32_t>(seconds), &d);
  char text[32];
  if (withTime)
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
  else
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.year, d.month, d.day);
  return text;
}

// The brand code when the client id begins with one, else its first bytes in hex.
std::string clientText(const ZEF_BackupClientId& id) {
  std::string text;
  for (std::size_t i = 0; i < 4 && id[i] >= 0x20 && id[i] <= 0x7E; ++i)
    text.push_back(static_cast<char>(id[i]));
  if (text.size() == 4) return text;
  char hexText[16];
  std::snprintf(hexText, sizeof hexText, "%02x%02x%02x%02x", id[0], id[1], id[2], id[3]);
  return hexText;
}

std::string sizeText(std::uint64_t bytes) {
  char text[48];
  if (bytes >= (1u << 20))
    std::snprintf(text, sizeof text, "%llu (%.1f MiB)", static_cast<unsigned long long>(bytes),
                  static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
  return text;
}

std::string str(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

}  // namespace

Json inspectBackupJson(const ZEF_Backup& backup) {
  const ZEF_BackupHeader& h = backup.header;
  const bool hid = h.kind == ZEF_BackupKind::hid;
  Json b;
  b["format"] = ZEF_BackupFormat::kVersion;
  b["kind"] = std::string(ZEF_Backup_kindName(h.kind));
  b["scope"] = h.scope == ZEF_BackupScope::whole ? "whole memory" : "what an update overwrites";
  b["layout"] = hid ? (h.layout ? "upper layout" : "lower layout")
                    : (h.layout ? "command mode" : "file mode");
  b["model"] = modelText(h.model);
  b["modelCode"] = h.model;
  b["firmware"] = hid ? Json(h.firmware) : Json(nullptr);
  b["capacity"] = h.capacity;
  b["dataDate"] = dateOf(h.dataDate, false);
  b["dataStamp"] = h.dataDate;
  b["created"] = dateOf(h.createdAt, true);
  b["createdAt"] = h.createdAt;
  b["clientId"] = h.clientId ? Json(clientText(*h.clientId)) : Json(nullptr);
  if (h.package) {
    b["package"] = {{"name", h.package->name},
                    {"version", h.package->version},
                    {"sha256", ZEF_Sha256_hex(h.package->sha256)}};
  } else {
    b["package"] = nullptr;
  }
  Json regions = Json::array();
  for (const ZEF_BackupRegion& r : backup.regions) {
    const bool file = r.kind == ZEF_BackupRegionKind::file;
    regions.push_back({{"kind", file ? "file" : "memory"},
                       {"address", file ? Json(nullptr) : Json(hex(r.address))},
                       {"option", file ? Json(nullptr) : Json(r.option)},
                       {"name", r.name},
                       {"length", r.length},
                       {"sha256", ZEF_Sha256_hex(r.sha256)}});
  }
  Json report;
  report["backup"] = b;
  report["regions"] = regions;
  report["dataBytes"] = backup.dataBytes();
  return report;
}

std::string inspectBackupText(const Json& report) {
  const Json& b = report["backup"];
  std::string out;
  auto line = [&out](const char* label, const std::string& value) {
    char head[32];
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
  line("before", p.is_null() ? "-"
                             : str(p["name"]) + (p["version"].get<std::uint32_t>() != 0
                                                     ? " (version " + str(p["version"]) + ")"
                                                     : std::string()));
  if (!p.is_null()) line("sha256", str(p["sha256"]));
  line("regions", std::to_string(report["regions"].size()) + ", " +
                      sizeText(report["dataBytes"].get<std::uint64_t>()) + " bytes");
  for (const Json& r : report["regions"]) {
    char row[160];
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
  auto backup = ZEF_Backup_read(name);
  if (!backup)
    return in.fail(kExitUsage, name + ": a backup that cannot be used: " + backup.error());
  const Json report = inspectBackupJson(*backup);
  if (in.has("json")) {
    printResult("%s\n", report.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printResult("backup    %s\n%s", name.c_str(), inspectBackupText(report).c_str());
  }
  return kExitOk;
}

}  // namespace zef::cli
