#include "platform/sim/disk_sim_options.h"

#include "platform/sim/sim_option_text.h"

namespace {

constexpr auto fail = ZEF_SimOptions_fail;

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
  const auto take = [&](std::string_view key, std::string_view value) {
    return parseOne(key, value, out, error);
  };
  if (!ZEF_SimOptions_parse(text, &out.folder, "sim-disk needs a folder", take, error))
    return std::nullopt;
  return out;
}
