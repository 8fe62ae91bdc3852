// tarnlo-cli info: what the machine knows about a device once it is opened
// (the device check included, so a blank device gets its client id here as
// it would when plugged in). The same keys for every kind of device (kind
// hid, disk or dashcam), the text form showing what the JSON holds.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/device_text.h"
#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "machine/ait/ait_info.h"
#include "machine/ait/ait_machine.h"
#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_machine.h"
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
void putDataDate(Json& j, std::uint32_t stamp, bool noStoredInfo) {
  const std::string raw = ZEF_Machine_dateText();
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

[[nodiscard]] int print(const Json& j, bool json) {
  if (json) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printText(j);
  }
  ZEF_MachineManager_discard();
  return kExitOk;
}

int runInfo(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, {});
  if (!connection.found) return in.fail(kExitUsage, connection.error);

  std::shared_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_get();
  const ZEF_MachineRef ref = manager ? ZEF_MachineManager_current(*manager) : ZEF_MachineRef{};
  const auto* disk = dynamic_cast<const ZEF_MachineDisk*>(ref.disk);
  const auto* ait = dynamic_cast<const ZEF_MachineAit*>(ref.ait);
  const auto* hid = dynamic_cast<const ZEF_MachineHid*>(ref.hid);
  if (disk == nullptr && ait == nullptr && hid == nullptr) {
    return in.fail(kExitFailure, "the device is of no kind info can read");
  }

  // The same keys for every kind, null where a kind keeps no such record;
  // the kind's own records follow.
  Json j;
  j["kind"] = hid ? "hid" : disk ? "disk" : "dashcam";
  j["connected"] = ZEF_Machine_isConnected() != 0;
  j["accepted"] = connection.accepted;
  j["model"] = ZEF_Machine_modelText();
  if (hid != nullptr) {
    const ZEF_HidRecords r = hid->records();
    j["firmware"] = r.firmwareVersion;
    j["capacity"] = r.info.capacity();
    j["settingsVersion"] = r.settingsVersion;
    putDataDate(j, r.info.gpsStamp(), r.noStoredInfo);
    j["brand"] = brandText(r.client);
    j["upperLayout"] = r.upperLayout;
    j["noStoredInfo"] = r.noStoredInfo;
  } else if (disk != nullptr) {
    const ZEF_DeviceInfo info = disk->info();
    j["firmware"] = nullptr;
    j["capacity"] = info.capacity();
    j["settingsVersion"] = 5;
    putDataDate(j, info.gpsStamp(), false);
    j["brand"] = brandText(disk->client());
    j["root"] = disk->root().string();
    j["commandMode"] = disk->commandMode();
  } else {
    const ZEF_DeviceInfo info = ait->info();
    j["firmware"] = nullptr;
    j["capacity"] = info.capacity();
    j["settingsVersion"] = nullptr;
    putDataDate(j, info.gpsStamp(), false);
    j["brand"] = nullptr;
    j["root"] = ait->root().string();
    Json file;
    for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
      if (field.infoAt == ZEF_DeviceInfo::kModelCodeAt) continue;  // shown as "model"
      file[std::string(field.name)] = info.word(field.infoAt);
    }
    j["infoBin"] = file;
  }
  return print(j, in.has("json"));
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
                  {kExitFailure, "the device is of no kind info can read"},
                  {kExitUsage, "unusable arguments or no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runInfo,
}};

}  // namespace
