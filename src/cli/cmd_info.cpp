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
#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_machine.h"
#include "machine/machine_manager.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kUsage = "info --device DEV [--json]";

[[nodiscard]] int usageError(const std::string& text) {
  std::fprintf(stderr, "tarnlo-cli info: %s\n", text.c_str());
  return zef::cli::kExitUsage;
}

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
    std::printf("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    const auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    std::printf("connected        %s\n", yesNo(j["connected"].get<bool>()));
    std::printf("accepted         %s\n", yesNo(accepted));
    std::printf("model            %s\n", j["model"].get<std::string>().c_str());
    std::printf("drive            %s\n", j["root"].get<std::string>().c_str());
    std::printf("command mode     %s\n", yesNo(disk.commandMode()));
    std::printf("capacity         %u\n", info.capacity());
    std::printf("data date        %s\n", j["dataDate"].get<std::string>().c_str());
    std::printf("brand            %s\n", j["brand"].get<std::string>().c_str());
  }
  ZEF_MachineManager_discard();
  return zef::cli::kExitOk;
}

int runInfo(const zef::cli::Args& args) {
  static const std::vector<std::string_view> valued = {"--device"};
  const std::string fault = zef::cli::optionFault(args, valued, {"--json"});
  if (!fault.empty()) return usageError(fault);
  const std::string* deviceText = zef::cli::optionValue(args, "--device");
  if (deviceText == nullptr || !zef::cli::positionals(args, valued).empty()) {
    return usageError("usage: " + std::string(kUsage));
  }
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return usageError(device.error());
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, {});
  if (!connection.found) {
    std::fprintf(stderr, "tarnlo-cli info: %s\n", connection.error.c_str());
    return zef::cli::kExitUsage;
  }

  Json j;
  j["connected"] = ZEF_Machine_isConnected() != 0;
  j["accepted"] = connection.accepted;
  j["model"] = ZEF_Machine_modelText();
  std::shared_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_get();
  const ZEF_MachineRef ref = manager ? ZEF_MachineManager_current(*manager) : ZEF_MachineRef{};
  if (const auto* disk = dynamic_cast<const ZEF_MachineDisk*>(ref.disk)) {
    return printDiskInfo(j, *disk, connection.accepted, zef::cli::hasFlag(args, "--json"));
  }
  const auto* hid = dynamic_cast<const ZEF_MachineHid*>(ref.hid);
  if (hid == nullptr) {
    std::fprintf(stderr, "tarnlo-cli info: the device is not a HID machine\n");
    return zef::cli::kExitFailure;
  }
  const ZEF_HidRecords r = hid->records();
  j["firmware"] = r.firmwareVersion;
  j["capacity"] = r.info.capacity();
  j["upperLayout"] = r.upperLayout;
  j["noStoredInfo"] = r.noStoredInfo;
  j["settingsVersion"] = r.settingsVersion;
  j["dataDate"] = ZEF_Machine_dateText();
  j["brand"] = brandText(r.client);

  if (zef::cli::hasFlag(args, "--json")) {
    std::printf("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    const auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    std::printf("connected        %s\n", yesNo(j["connected"].get<bool>()));
    std::printf("accepted         %s\n", yesNo(connection.accepted));
    std::printf("model            %s\n", j["model"].get<std::string>().c_str());
    std::printf("firmware         %u\n", r.firmwareVersion);
    std::printf("capacity         %u\n", r.info.capacity());
    std::printf("upper layout     %s\n", yesNo(r.upperLayout));
    std::printf("no stored info   %s\n", yesNo(r.noStoredInfo));
    std::printf("settings version %d\n", r.settingsVersion);
    std::printf("data date        %s\n", j["dataDate"].get<std::string>().c_str());
    std::printf("brand            %s\n", j["brand"].get<std::string>().c_str());
  }
  ZEF_MachineManager_discard();
  return zef::cli::kExitOk;
}

const zef::cli::Registration reg{{"info", kUsage, &runInfo}};

}  // namespace
