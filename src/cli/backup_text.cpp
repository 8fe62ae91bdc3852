#include "cli/backup_text.h"

#include <cstdio>

#include "zef_common/date.h"
#include "zef_common/path_text.h"

namespace zef::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

}  // namespace

std::string backupTargetProblem(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return "is a folder, not a file";
  const std::filesystem::path folder =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  if (!std::filesystem::is_directory(folder, ec))
    return "its folder " + ZEF_Path_toUtf8(folder) + " does not exist";
  return {};
}

std::string sizeText(std::uint64_t bytes) {
  char text[48];
  if (bytes >= (1u << 20))
    std::snprintf(text, sizeof text, "%llu bytes (%.1f MiB)",
                  static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

Json dateJson(std::uint64_t seconds, bool withTime) {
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

std::string deviceName(const ZEF_BackupHeader& header) {
  const std::string model = ZEF_Backup_modelText(header.model);
  return (model.empty() ? std::string("a blank device") : model) + " (" +
         std::string(ZEF_Backup_kindName(header.kind)) + ")";
}

Json headerJson(const ZEF_BackupHeader& h) {
  const bool hid = h.kind == ZEF_BackupKind::hid;
  Json b;
  b["kind"] = std::string(ZEF_Backup_kindName(h.kind));
  b["scope"] = h.scope == ZEF_BackupScope::whole ? "whole memory" : "what an update overwrites";
  b["layout"] = hid ? (h.layout ? "upper layout" : "lower layout")
                    : (h.layout ? "command mode" : "file mode");
  b["model"] = ZEF_Backup_modelText(h.model);
  b["modelCode"] = h.model;
  b["firmware"] = hid ? Json(h.firmware) : Json(nullptr);
  b["capacity"] = h.capacity;
  b["dataDate"] = dateJson(h.dataDate, false);
  b["dataStamp"] = h.dataDate;
  b["created"] = dateJson(h.createdAt, true);
  b["createdAt"] = h.createdAt;
  b["clientId"] = h.clientId ? Json(ZEF_Backup_clientText(h.clientId)) : Json(nullptr);
  if (h.package) {
    b["package"] = {{"name", h.package->name},
                    {"version", h.package->version},
                    {"sha256", ZEF_Sha256_hex(h.package->sha256)}};
  } else {
    b["package"] = nullptr;
  }
  return b;
}

Json partJson(const ZEF_BackupPart& p) {
  const bool file = p.kind == ZEF_BackupRegionKind::file;
  return {{"kind", file ? "file" : "memory"},
          {"address", file ? Json(nullptr) : Json(hex(p.address))},
          {"option", file ? Json(nullptr) : Json(p.option)},
          {"name", p.name},
          {"length", p.length}};
}

}  // namespace zef::cli
