// tarnlo-cli check: the package check against device records given as files,
// for package producers and for diagnostics before any device is connected,
// or against a connected device's own records (--device), as Update would.
// The exit code says whether update would write the package as asked (0) or
// not (1); 2 when the input cannot be used.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/update_job.h"
#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/update_choices.h"
#include "cli/write_guard.h"
#include "hosts/device_text.h"
#include "machine/ait/ait_layout.h"
#include "machine/disk/disk_layout.h"
#include "machine/hid/hid_layout.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/program_entry.h"
#include "package/region_sizes.h"
#include "package/region_table.h"
#include "package/update_plan.h"
#include "tarnlo_settings.h"
#include "zef_common/input_file.h"
#include "zef_common/path_text.h"
#include "zef_common/stream.h"

namespace {

using Info = ZEF_DeviceInfo;
using Json = nlohmann::ordered_json;

using namespace zef::cli;

// A record file must hold exactly its record; anything else is not one.
[[nodiscard]] ZEF_Result<std::vector<std::uint8_t>> readRecordFile(const std::string& path,
                                                                   std::size_t size) {
  auto file = ZEF_InputFile_open(ZEF_Path_fromUtf8(path));
  if (!file) return ZEF_Failure{path + ": " + file.error()};
  if (file->size != size) {
    return ZEF_Failure{path + ": must hold exactly " + std::to_string(size) + " bytes"};
  }
  std::vector<std::uint8_t> bytes(size);
  const auto want = static_cast<std::int32_t>(size);
  if (ZEF_Stream_read(file->stream.get(), bytes.data(), want) != want)
    return ZEF_Failure{path + ": cannot be read"};
  return bytes;
}

// Takes the whole text or nothing. from_chars stops at the first character that is no digit, so
// the end test turns away "2x"; an empty text, a leading space or a plus sign fails with an error
// code, and so does a number too large for long. Both bounds are allowed values.
std::optional<long> number(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// The rebuilt key is left out for data where the caller does not ask for it; printText reads it
// with a default of false, so both shapes print.
Json dataJson(const ZEF_PlanData& data, bool withRebuilt) {
  Json j = {{"size", data.size()}, {"scrambled", data.scrambled()}};
  if (withRebuilt) j["rebuilt"] = data.rebuilt();
  return j;
}

// Reads two neighbouring words of the record, at the byte offset addrAt and four bytes further on.
// The array form matters: printText tells a pair from a single word by it.
Json regionJson(const Info& info, std::size_t addrAt) {
  return Json::array({info.word(addrAt), info.word(addrAt + 4)});
}

// Cuts the text at its first zero byte, which would otherwise end up as an escaped character
// inside the JSON string.
std::string profileText(const ProgramEntry& profile) {
  std::string text = profile.modelText();
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// Builds the one object behind both output forms. runCheck then adds writable and refusals and
// either dumps it or gives it to printText. The object type keeps keys in insertion order, so the
// order of the entries here is the order in which flags, data and layout are printed. It reads the
// plan's data, so it has to run before ZEF_UpdatePlan_release.
Json report(int result, const ZEF_UpdatePlan& plan, const Package& package) {
  const Info& info = plan.deviceInfo;
  Json j;
  j["result"] = result;
  j["profile"] = plan.profile ? Json(profileText(*plan.profile)) : Json(nullptr);
  j["eraseInfo"] = plan.eraseInfo;
  j["flags"] = {{"boot", plan.writeBoot},
                {"program", plan.writeProgram},
                {"voice", plan.writeVoice},
                {"radarMute", plan.writeRadarMute},
                {"gps", plan.writeGps},
                {"tarnloCopy", plan.writeTarnloCopy},
                {"display", plan.writeDisplay},
                {"resetSettings", plan.resetSettings},
                {"clientBlock", plan.writeClientBlock}};
  Json program = dataJson(plan.program, false);
  program["imageRead"] = plan.programImageRead;
  j["data"] = {{"boot", dataJson(plan.boot, false)},
               {"program", program},
               {"voice", dataJson(plan.voice, true)},
               {"radarMute", dataJson(plan.radarMute, false)},
               {"tarnloCopy", dataJson(plan.tarnloCopy, false)},
               {"display", dataJson(plan.display, false)},
               {"gps", dataJson(plan.gps, true)}};
  j["layout"] = {{"areaBase", info.word(Info::kAreaBaseAt)},
                 {"server", regionJson(info, Info::kServerAddrAt)},
                 {"voice", regionJson(info, Info::kVoiceAddrAt)},
                 {"tarnloCopy", regionJson(info, Info::kTarnloCopyAddrAt)},
                 {"display", regionJson(info, Info::kDisplayAddrAt)},
                 {"track", regionJson(info, Info::kTrackAddrAt)},
                 {"radarMute", regionJson(info, Info::kRadarMuteAddrAt)},
                 {"gps", regionJson(info, Info::kGpsAddrAt)},
                 {"usedEnd", info.word(Info::kUsedEndAt)},
                 {"mainSettings", regionJson(info, Info::kMainSettingsAddrAt)},
                 {"clientId", regionJson(info, Info::kClientIdAddrAt)},
                 {"settingsBlock", regionJson(info, Info::kSettingsBlockAddrAt)},
                 {"capacity", info.capacity()}};
  j["neededEnd"] = plan.neededEnd;
  j["gpsRoom"] = plan.gpsRoom;
  // Without region data the key is missing altogether, not an empty list; printText tests for the
  // key and then leaves out the region lines.
  if (ZEF_Region_packageHasData(&package, plan)) {
    const auto sizes = ZEF_Region_sizes(&package, plan);
    j["regionSizes"] = Json(std::vector<std::uint32_t>(sizes.begin(), sizes.end()));
  }
  return j;
}

// The result is a set of bits, so several reasons can apply at once: kZEF_CheckNoVoice together
// with kZEF_CheckNoBoot reads "no voice, no boot". A bit that has no text here adds nothing, so a
// new check bit needs its own line or the brackets after the number may stay empty.
std::string resultText(int result) {
  if (result == 0) return "fits";
  std::vector<std::string> parts;
  if (result & kZEF_CheckDoesNotFit) parts.push_back("does not fit");
  if (result & kZEF_CheckNoVoice) parts.push_back("no voice");
  if (result & kZEF_CheckNoGps) parts.push_back("no gps data");
  if (result & kZEF_CheckNoDisplay) parts.push_back("no display data");
  if (result & kZEF_CheckNoProgram) parts.push_back("no program for this device");
  if (result & kZEF_CheckNoBoot) parts.push_back("no boot");
  if (result & kZEF_CheckNeedsTool) parts.push_back("dashcam tool needed");
  std::string text;
  for (const auto& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

// Needs the object from report with writable and refusals already added: operator[] on a const
// Json must not be given a missing key, and get throws when the type does not match. A key renamed
// in report has to be renamed here as well.
void printText(const Json& j) {
  printResult("verdict   %s\n",
              j["writable"].get<bool>() ? "would be written" : "would not be written");
  for (const auto& why : j["refusals"])
    printResult("refused   %s\n", why.get<std::string>().c_str());
  printResult("result    %d (%s)\n", j["result"].get<int>(),
              resultText(j["result"].get<int>()).c_str());
  printResult("profile   %s\n",
              j["profile"].is_null() ? "(none)" : j["profile"].get<std::string>().c_str());
  printResult("erase     %s\n", j["eraseInfo"].get<bool>() ? "yes" : "no");
  std::string flags;
  for (const auto& [name, on] : j["flags"].items()) {
    if (on.get<bool>()) flags += (flags.empty() ? "" : " ") + name;
  }
  printResult("flags     %s\n", flags.c_str());
  for (const auto& [name, data] : j["data"].items()) {
    printResult("data      %-11s %10u bytes%s%s\n", name.c_str(), data["size"].get<unsigned>(),
                data["scrambled"].get<bool>() ? ", scrambled" : "",
                data.value("rebuilt", false) ? ", rebuilt" : "");
  }
  for (const auto& [name, value] : j["layout"].items()) {
    // Pairs from regionJson arrive as arrays and print two words; areaBase, usedEnd and capacity
    // are plain numbers and print one.
    if (value.is_array()) {
      printResult("layout    %-13s 0x%08X  0x%08X\n", name.c_str(), value[0].get<unsigned>(),
                  value[1].get<unsigned>());
    } else {
      printResult("layout    %-13s 0x%08X\n", name.c_str(), value.get<unsigned>());
    }
  }
  printResult("neededEnd 0x%08X\ngpsRoom   0x%08X\n", j["neededEnd"].get<unsigned>(),
              j["gpsRoom"].get<unsigned>());
  if (j.contains("regionSizes")) {
    printResult("regions  ");
    for (const auto& s : j["regionSizes"]) printResult(" %u", s.get<unsigned>());
    printResult("\n");
    // The ones with data, by name: what --regions takes.
    for (std::size_t r = 0; r < j["regionSizes"].size(); ++r) {
      const unsigned size = j["regionSizes"][r].get<unsigned>();
      // Empty regions are skipped while r goes on counting, so the number shown is the region's
      // own and not a row number. If regions 0 and 5 alone have data, the lines start with 0 and
      // 5.
      if (size == 0) continue;
      printResult("region    %2zu %-14s %-12s %10u bytes\n", r,
                  std::string(ZEF_Region_pinyin(r)).c_str(), ZEF_Region_utf8Name(r).c_str(), size);
    }
  }
}

int runCheck(const Invocation& in) {
  const std::string* packagePath = in.value("package");
  const std::string* infoPath = in.value("device-info");
  const std::string* deviceText = in.value("device");
  if (packagePath == nullptr) return in.usageError("no package (--package FILE)");
  if ((infoPath == nullptr) == (deviceText == nullptr)) {
    return in.usageError("give one of --device DEV and --device-info FILE");
  }
  std::optional<ZEF_DeviceSpec> device;
  if (deviceText != nullptr) {
    // A device brings its own records, platform and stored-information state.
    for (std::string_view own : {"apn", "platform-code", "erase-default"}) {
      if (in.has(own)) return in.usageError("--" + std::string(own) + " does not go with --device");
    }
    auto parsed = ZEF_DeviceSpec_parse(*deviceText);
    if (!parsed) return in.usageError(parsed.error());
    device = std::move(*parsed);
  }

  Info info;
  if (infoPath != nullptr) {
    const auto bytes = readRecordFile(*infoPath, Info::kSize);
    if (!bytes) return in.fail(kExitUsage, bytes.error());
    info = ZEF_DeviceInfo_fromBytes(*bytes);
  }
  ZEF_ApnRecord apn;
  if (const std::string* apnPath = in.value("apn")) {
    const auto bytes = readRecordFile(*apnPath, ZEF_ApnRecord::kSize);
    if (!bytes) return in.fail(kExitUsage, bytes.error());
    apn = ZEF_ApnRecord_fromBytes(*bytes);
  }

  // The machine manager derives the code from the machine's kind; here the
  // record's platform byte stands in for it unless one is given.
  ZEF_Platform platform =
      info.platform() <= ZEF_Platform::dashcam ? info.platform() : ZEF_Platform::hidLower;
  if (const std::string* text = in.value("platform-code")) {
    const auto k = number(*text, 0, ZEF_Platform_code(ZEF_Platform::dashcam));
    if (!k) return in.usageError("--platform-code must be 0, 1, 2 or 3");
    platform = static_cast<ZEF_Platform>(*k);
  }
  int eraseDefault = 0;
  if (const std::string* text = in.value("erase-default")) {
    const auto e = number(*text, 0, 1);
    if (!e) return in.usageError("--erase-default must be 0 or 1");
    eraseDefault = static_cast<int>(*e);
  }

  ZEF_UpdatePlan plan;
  ZEF_UpdateJob_setSectionFlags(plan, in.has("only-gps"));
  if (const std::string* text = in.value("regions")) {
    // Unlike update's, an empty list here is an error: it names no region.
    const auto regions =
        text->empty() ? ZEF_Result<std::vector<int>>{ZEF_Failure{}} : zef::cli::parseRegions(*text);
    if (!regions) {
      return in.usageError("--regions takes region numbers 0..33 or names; '" + regions.error() +
                           "' is neither (regions: " + zef::cli::regionNames() + ")");
    }
    plan.regionsChosen = true;
    for (int r : *regions) plan.regionMarks[static_cast<std::size_t>(r)] = 1;
  }
  if (const std::string* text = in.value("countries")) {
    plan.countries = zef::cli::splitList(*text);
  }
  if (const std::string* text = in.value("sound")) {
    plan.soundName = ZEF_UpdateJob_soundName(*text);
  }

  auto opened = ZEF_Package_open(ZEF_Path_fromUtf8(*packagePath));
  if (!opened) return in.fail(kExitUsage, *packagePath + ": " + opened.error());
  PackagePtr package = std::move(*opened);
  {
    std::vector<std::string> unknown;
    const std::string fault = zef::cli::choiceFault(
        *package, plan.countries ? &*plan.countries : nullptr, in.value("sound"), &unknown);
    if (!fault.empty()) return in.fail(kExitUsage, fault);
    for (const std::string& c : unknown) printNote("the package has no country %s\n", c.c_str());
  }

  int result = 0;
  if (device) {
    std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create();
    const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, manager.get());
    if (!connection.found) {
      manager.reset();
      return in.fail(connection.inUse ? kExitFailure : kExitUsage, connection.error);
    }
    result = ZEF_Machine_checkPackage(manager.get(), package.get(), &plan);
    manager.reset();
  } else {
    // Records from files: every kind's layout, as each kind registers it.
    ZEF_CheckOps ops;
    ZEF_MachineHid_addLayout(ops);
    ZEF_MachineDisk_addLayout(ops);
    ZEF_Ait_addLayout(ops);
    result = ZEF_Package_check(info, &plan, package.get(), apn, platform, eraseDefault, ops);
  }
  Json j = report(result, plan, *package);
  // What update would refuse besides the result bits: another brand's
  // package, and data the device's layout has no place for.
  std::vector<std::string> refusals;
  if (!ZEF_UpdateJob_brandAccepts(*package)) {
    refusals.push_back("the package is not of this program's brand " +
                       std::string(zef_settings::kBrandCode));
  }
  if (result == 0) {
    for (const std::string& name : unplacedData(plan)) {
      refusals.push_back("the device has no layout for " + name +
                         (in.has("only-gps") ? " alone" : "") +
                         ": it holds no stored information (blank)");
    }
  }
  const bool writable = result == 0 && refusals.empty();
  j["writable"] = writable;
  j["refusals"] = refusals;
  if (in.has("json")) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printText(j);
  }
  ZEF_UpdatePlan_release(&plan);
  return writable ? kExitOk : kExitFailure;
}

const Registration reg{{
    .name = "check",
    .summary = "check a package against a device or its records, writing nothing",
    .usage = "--package FILE (--device DEV | --device-info FILE [--apn FILE]\n"
             "         [--platform-code K] [--erase-default 0|1]) [OPTION]...",
    .description = "Runs the package check the update runs, on a connected device's records\n"
                   "(--device) or on records given as files, and prints the result bits, the\n"
                   "chosen profile, what would be written and the layout.",
    .options = {{"package", 'p', "FILE", "the package to check"},
                {"device", 'd', "DEV", "check against this device's own records"},
                {"device-info", 0, "FILE", "the device information record (231 bytes)"},
                {"apn", 0, "FILE", "the APN record (218 bytes)"},
                {"platform-code", 0, "K", "the machine kind's platform code, 0..3"},
                {"erase-default", 0, "0|1", "whether the device holds no stored information"},
                {"only-gps", 0, "", "write only the gps data, as the \"Only gps data\" box"},
                {"regions", 0, "LIST", "the gps regions to write, by number or name (0,5,beijing)"},
                {"countries", 0, "LIST", "the countries to write (\"NameA,NameB\")"},
                {"sound", 0, "NAME", "the sound to write"},
                {"json", 0, "", "print the report as JSON"}},
    .exitCodes = {{kExitOk, "update would write the package as asked"},
                  {kExitFailure,
                   "update would not: a result bit that stops it, a layout that\n"
                   "     does not fit, another brand's package, data the device\n"
                   "     has no place for, or another Tarnlo is using the device"},
                  {kExitUsage,
                   "unusable arguments, a path that is no readable file, not a\n"
                   "     package (or one that does not load), no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runCheck,
}};

}  // namespace
