// tarnlo-cli info: what the machine knows about a device once it is opened
// (the device check included, so a blank device gets its client id here as
// it would when plugged in). The same keys for every kind of device (kind
// hid, disk or dashcam), the text form showing what the JSON holds.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "hosts/device_text.h"
#include "machine/machine_manager.h"

namespace {

using Json = nlohmann::ordered_json;

using namespace zef::cli;

// The brand code of a client block as text: printable characters up to the
// first that is not (a blank area gives an empty text).
std::string brandText(const ZEF_ClientBlock& client) {
  std::string text;
  for (std::size_t i = 0; i < ZEF_ClientBlock::kBrandSize; ++i) {
    const std::uint8_t c = client.bytes[ZEF_ClientBlock::kBrandAt + i];
    if (c < 0x20 || c > 0x7E) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The gps data date in both forms: the ISO date for scripts and the text the
// status line shows after "V:". A device that was never written (no stored
// information, or a stamp of all zero or all one bits) is blank: its stamp
// names no date anyone wrote.
void putDataDate(Json& j, const std::string& raw, std::uint32_t stamp, bool noStoredInfo) {
  const bool blank = noStoredInfo || stamp == 0 || stamp == 0xFFFFFFFFu;
  j["blank"] = blank;
  if (blank || raw.size() != 8) {
    j["dataDate"] = nullptr;
  } else {
    j["dataDate"] = raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2);
  }
  j["dataDateText"] = raw;
}

// The labels of the text form, in the JSON's order; the text form prints
// every key the JSON has, so the two never show different things.
struct Label {
  std::string_view key;
  std::string_view text;
};
constexpr Label kLabels[] = {
    {"kind", "kind"},
    {"connected", "connected"},
    {"accepted", "accepted"},
    {"model", "model"},
    {"firmware", "firmware"},
    {"capacity", "capacity"},
    {"settingsVersion", "settings version"},
    {"blank", "blank"},
    {"dataDate", "data date"},
    {"dataDateText", "data date text"},
    {"brand", "brand"},
    {"upperLayout", "upper layout"},
    {"noStoredInfo", "no stored info"},
    {"root", "drive"},
    {"commandMode", "command mode"},
};

std::string valueText(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

void printText(const Json& j) {
  for (const auto& [key, value] : j.items()) {
    if (value.is_object()) {  // a dashcam's info.bin, field by field
      for (const auto& [name, field] : value.items()) {
        printResult("%-16s %s\n", name.c_str(), valueText(field).c_str());
      }
      continue;
    }
    std::string label = key;
    for (const Label& l : kLabels) {
      if (l.key == key) label = l.text;
    }
    std::string text = valueText(value);
    if (key == "dataDate" && value.is_null() && j.value("blank", false)) {
      text = "blank (no data written yet)";
    }
    printResult("%-16s %s\n", label.c_str(), text.c_str());
  }
}

void print(const Json& j, bool json) {
  if (json) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printText(j);
  }
}

Json factJson(const ZEF_MachineFact& fact) {
  if (const auto* flag = std::get_if<bool>(&fact.value)) return *flag;
  if (const auto* text = std::get_if<std::string>(&fact.value)) return *text;
  Json fields;
  for (const auto& [name, value] : std::get<ZEF_MachineFact::Fields>(fact.value)) {
    fields[name] = value;
  }
  return fields;
}

// The kind as info names it.
const char* kindText(ZEF_MachineKind kind) {
  switch (kind) {
    case ZEF_MACHINE_HID:
      return "hid";
    case ZEF_MACHINE_DISK:
      return "disk";
    case ZEF_MACHINE_AIT:
      return "dashcam";
  }
  return "";
}

int runInfo(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create();
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, manager.get());
  // Another Tarnlo writing the device is a refusal, as in every command.
  if (!connection.found)
    return in.fail(connection.inUse ? kExitFailure : kExitUsage, connection.error);

  const std::shared_ptr<zef::machine::Machine> machine = ZEF_MachineManager_current(manager.get());
  if (machine == nullptr) return in.fail(kExitFailure, "the device is of no kind info can read");

  // The same keys for every kind, null where a kind keeps no such record;
  // the kind's own facts follow.
  Json j;
  j["kind"] = kindText(machine->kind());
  j["connected"] = ZEF_Machine_isConnected(manager.get()) != 0;
  j["accepted"] = connection.accepted;
  j["model"] = ZEF_Machine_modelText(manager.get());
  const ZEF_DeviceInfo info = machine->info();
  const std::optional<std::uint32_t> firmware = machine->firmwareVersion();
  j["firmware"] = firmware ? Json(*firmware) : Json(nullptr);
  j["capacity"] = info.capacity();
  const std::optional<ZEF_MachineSettings> settings = machine->readSettings();
  j["settingsVersion"] = settings ? Json(settings->version) : Json(nullptr);
  putDataDate(j, ZEF_Machine_dateText(manager.get()), info.gpsStamp(), machine->noStoredInfo());
  const std::optional<ZEF_ClientBlock> client = machine->client();
  j["brand"] = client ? Json(brandText(*client)) : Json(nullptr);
  for (const ZEF_MachineFact& fact : machine->ownFacts()) j[fact.key] = factJson(fact);
  print(j, in.has("json"));
  return kExitOk;
}

const Registration reg{{
    .name = "info",
    .summary = "show what a device reports: model, firmware, capacity, data date, brand",
    .usage = "--device DEV [--json]",
    .description =
        "Opens the device as it would be opened when plugged in (the device check\n"
        "included) and prints its records; writes nothing but what that check writes.\n"
        "Every kind (hid, disk, dashcam) gives the same keys, null where the kind keeps\n"
        "no such record, then its own: the data date as YYYY-MM-DD (dataDate) beside\n"
        "the text the status line shows after V: (dataDateText); a device never\n"
        "written is blank, with no data date. The text form shows the same values.",
    .options = {{"device", 'd', "DEV", "the device (see the device texts below)"},
                {"json", 0, "", "print the records as JSON"}},
    .exitCodes = {{kExitOk, "the records were printed"},
                  {kExitFailure,
                   "the device is of no kind info can read, or another Tarnlo\n"
                   "     is using it"},
                  {kExitUsage, "unusable arguments or no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runInfo,
}};

}  // namespace
