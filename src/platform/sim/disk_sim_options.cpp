/*
 * Turns a device text into ZEF_SimDiskOptions. ZEF_SimDisk_parseOptions checks and strips the
 * prefix, then lets ZEF_SimOptions_parse pass each key and value to parseOne, which checks the
 * value and fills in the options. The first failure is returned as text in place of the options.
 */
#include "platform/sim/disk_sim_options.h"

#include <algorithm>
#include <iterator>

#include "platform/sim/sim_option_text.h"

namespace {

constexpr std::string_view kOptionNames[] = {"vendor", "mode", "memory",
                                             "model",  "log",  "corrupt-file"};

ZEF_Result<void> parseOne(std::string_view key, std::string_view value, ZEF_SimDiskOptions& out) {
  // The list is asked before the chain below, so an option handled there but missing from
  // kOptionNames is refused and the published list stays complete. A new option needs both.
  if (std::find(std::begin(kOptionNames), std::end(kOptionNames), key) == std::end(kOptionNames))
    return ZEF_Failure{"unknown option " + std::string(key)};
  if (key == "vendor") {
    out.vendor = value;  // may be empty: a storage that reports no vendor text
  } else if (key == "mode") {
    if (value != "command" && value != "file") return ZEF_Failure{"mode must be command or file"};
    out.commandMode = value == "command";
  } else if (key == "memory") {
    if (value.empty()) return ZEF_Failure{"memory needs a file name"};
    out.memoryPath = value;
  } else if (key == "model") {
    // Plain ranges rather than isalnum, whose answer depends on the locale.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (value.size() != 4 || !plain)
      return ZEF_Failure{"model needs a model code of four letters or digits (JL01)"};
    out.model = value;
  } else if (key == "log") {
    if (value.empty()) return ZEF_Failure{"log needs a file name"};
    out.logPath = value;
  } else if (key == "corrupt-file") {
    // The device compares this with the bare name of a closed file, so a text with a slash could
    // never match.
    if (value.empty() || value.find('/') != std::string_view::npos)
      return ZEF_Failure{"corrupt-file needs a file name of the drive"};
    out.corruptFile = value;
  } else {
    return ZEF_Failure{"unknown option " + std::string(key)};
  }
  return {};
}

}  // namespace

std::span<const std::string_view> ZEF_SimDisk_optionNames() { return kOptionNames; }

int ZEF_SimDisk_isSpec(std::string_view text) { return text.starts_with(kSimDiskPrefix) ? 1 : 0; }

ZEF_Result<ZEF_SimDiskOptions> ZEF_SimDisk_parseOptions(std::string_view text) {
  if (!ZEF_SimDisk_isSpec(text)) {
    return ZEF_Failure{"a simulated disk device is written sim-disk:FOLDER[,option=value...]"};
  }
  // "sim-disk:/tmp/d,mode=file" leaves "/tmp/d,mode=file" for the parser.
  text.remove_prefix(kSimDiskPrefix.size());
  ZEF_SimDiskOptions out;
  ZEF_Result<std::string> folder = ZEF_SimOptions_parse(
      text, "sim-disk needs a folder",
      [&out](std::string_view key, std::string_view value) { return parseOne(key, value, out); });
  if (!folder) return ZEF_Failure{folder.error()};
  out.folder = std::move(*folder);
  return out;
}
