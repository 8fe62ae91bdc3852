#include "platform/sim/disk_sim_options.h"

#include <set>

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool parseOne(std::string_view key, std::string_view value, ZEF_SimDiskOptions& out,
              std::string* error) {
  if (key == "vendor") {
    out.vendor = value;  // may be empty: a storage that reports no vendor text
  } else if (key == "mode") {
    if (value != "command" && value != "file") return fail(error, "mode must be command or file");
    out.commandMode = value == "command";
  } else if (key == "memory") {
    if (value.empty()) return fail(error, "memory needs a file name");
    out.memoryPath = value;
  } else if (key == "log") {
    if (value.empty()) return fail(error, "log needs a file name");
    out.logPath = value;
  } else {
    return fail(error, "unknown option " + std::string(key));
  }
  return true;
}

}  // namespace

int ZEF_SimDisk_isSpec(std::string_view text) { return text.starts_with(kSimDiskPrefix) ? 1 : 0; }

std::optional<ZEF_SimDiskOptions> ZEF_SimDisk_parseOptions(std::string_view text,
                                                           std::string* error) {
  if (!ZEF_SimDisk_isSpec(text)) {
    fail(error, "a simulated disk device is written sim-disk:FOLDER[,option=value...]");
    return std::nullopt;
  }
  text.remove_prefix(kSimDiskPrefix.size());
  ZEF_SimDiskOptions out;
  const std::size_t comma = text.find(',');
  out.folder = text.substr(0, comma);
  if (out.folder.empty()) {
    fail(error, "sim-disk needs a folder");
    return std::nullopt;
  }
  std::set<std::string, std::less<>> seen;
  std::string_view rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the comma
    const std::size_t next = rest.find(',');
    const std::string_view item = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      fail(error, "option without a value: " + std::string(item));
      return std::nullopt;
    }
    const std::string_view key = item.substr(0, eq);
    if (!seen.emplace(key).second) {
      fail(error, "option given twice: " + std::string(key));
      return std::nullopt;
    }
    if (!parseOne(key, item.substr(eq + 1), out, error)) return std::nullopt;
  }
  return out;
}
