// tarnlo-cli info: what the machine knows about a device once it is opened
// (the device check included, so a blank device gets its client id here as
// it would when plugged in): model, firmware, capacity, layout, settings
// version, the gps data date as the status line shows it, the client brand.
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

// A disk machine's records: what its drive's files said.
[[nodiscard]] int printDiskInfo(Json j, const ZEF_MachineDisk& disk, bool accepted, bool json) {
  const ZEF_DeviceInfo info = disk.info();
  j["commandMode"] = disk.commandMode();
  j["root"] = disk.root().string();
  j["capacity"] = info.capacity();
  j["settingsVersion"] = 5;
  j["dataDate"] = ZEF_Machine_dateText();
  j["brand"] = brandText(disk.client());
  if (json) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    const auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    printResult("connected        %s\n", yesNo(j["connected"].get<bool>()));
    printResult("accepted         %s\n", yesNo(accepted));
    printResult("model            %s\n", j["model"].get<std::string>().c_str());
    printResult("drive            %s\n", j["root"].get<std::string>().c_str());
    printResult("command mode     %s\n", yesNo(disk.commandMode()));
    printResult("capacity         %u\n", info.capacity());
    printResult("data date        %s\n", j["dataDate"].get<std::string>().c_str());
    printResult("brand            %s\n", j["brand"].get<std::string>().c_str());
  }
  ZEF_MachineManager_discard();
  return kExitOk;
}

// A dashcam's records: what its "info.bin" holds, field by field.
[[nodiscard]] int printDashcamInfo(Json j, const ZEF_MachineAit& ait, bool json) {
  const ZEF_DeviceInfo info = ait.info();
  j["root"] = ait.root().string();
  Json file;
  for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
    if (field.infoAt == ZEF_DeviceInfo::kModelCodeAt) continue;  // shown as "model"
    file[std::string(field.name)] = info.word(field.infoAt);
  }
  j["infoBin"] = file;
  j["dataDate"] = ZEF_Machine_dateText();
  if (json) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    printResult("connected        %s\n", j["connected"].get<bool>() ? "yes" : "no");
    printResult("model            %s\n", j["model"].get<std::string>().c_str());
    printResult("drive            %s\n", j["root"].get<std::string>().c_str());
    for (const auto& [name, value] : file.items()) {
      printResult("%-16s %u\n", name.c_str(), value.get<unsigned>());
    }
    printResult("data date        %s\n", j["dataDate"].get<std::string>().c_str());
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

  Json j;
  j["connected"] = ZEF_Machine_isConnected() != 0;
  j["accepted"] = connection.accepted;
  j["model"] = ZEF_Machine_modelText();
  std::shared_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_get();
  const ZEF_MachineRef ref = manager ? ZEF_MachineManager_current(*manager) : ZEF_MachineRef{};
  if (const auto* disk = dynamic_cast<const ZEF_MachineDisk*>(ref.disk)) {
    return printDiskInfo(j, *disk, connection.accepted, in.has("json"));
  }
  if (const auto* ait = dynamic_cast<const ZEF_MachineAit*>(ref.ait)) {
    return printDashcamInfo(j, *ait, in.has("json"));
  }
  const auto* hid = dynamic_cast<const ZEF_MachineHid*>(ref.hid);
  if (hid == nullptr) return in.fail(kExitFailure, "the device is not a HID machine");
  const ZEF_HidRecords r = hid->records();
  j["firmware"] = r.firmwareVersion;
  j["capacity"] = r.info.capacity();
  j["upperLayout"] = r.upperLayout;
  j["noStoredInfo"] = r.noStoredInfo;
  j["settingsVersion"] = r.settingsVersion;
  j["dataDate"] = ZEF_Machine_dateText();
  j["brand"] = brandText(r.client);

  if (in.has("json")) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    const auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    printResult("connected        %s\n", yesNo(j["connected"].get<bool>()));
    printResult("accepted         %s\n", yesNo(connection.accepted));
    printResult("model            %s\n", j["model"].get<std::string>().c_str());
    printResult("firmware         %u\n", r.firmwareVersion);
    printResult("capacity         %u\n", r.info.capacity());
    printResult("upper layout     %s\n", yesNo(r.upperLayout));
    printResult("no stored info   %s\n", yesNo(r.noStoredInfo));
    printResult("settings version %d\n", r.settingsVersion);
    printResult("data date        %s\n", j["dataDate"].get<std::string>().c_str());
    printResult("brand            %s\n", j["brand"].get<std::string>().c_str());
  }
  ZEF_MachineManager_discard();
  return kExitOk;
}

const Registration reg{{
    .name = "info",
    .summary = "show what a device reports: model, firmware, capacity, data date, brand",
    .usage = "--device DEV [--json]",
    .description = "Opens the device as it would be opened when plugged in (the device check\n"
                   "included) and prints its records; writes nothing but what that check writes.",
    .options = {{"device", 'd', "DEV", "the device (see the device texts below)"},
                {"json", 0, "", "print the records as JSON"}},
    .exitCodes = {{kExitOk, "the records were printed"},
                  {kExitFailure, "the device is of no kind info can read"},
                  {kExitUsage, "unusable arguments or no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runInfo,
}};

}  // namespace
