// tarnlo-cli scan: the removable drives that detection recognises, with
// their detection code (1 mode-switch device, 2 disk device, 3 dashcam) and
// disk code (a dashcam's model). It only looks: a mode-switch device is
// listed, not told to switch. --device sim-disk:FOLDER[,…] scans a
// simulated device instead, --device ait:FOLDER a folder as a dashcam.
#include <nlohmann/json.hpp>
#include <string>

#include "app/device_text.h"
#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "machine/ait/ait_info.h"
#include "machine/disk/disk_detect.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/disk_sim_options.h"

namespace {

using Json = nlohmann::ordered_json;

using namespace zef::cli;

// The disk code as its four characters ("" for none), printable ones only.
std::string diskCodeText(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (c < 0x20 || c > 0x7E) break;
    text.push_back(c);
  }
  return text;
}

int runScan(const Invocation& in) {
  const std::string* deviceText = in.value("device");

  std::shared_ptr<DriveBackend> backend;
  std::string error;
  if (deviceText != nullptr && std::string_view(*deviceText).starts_with("ait:")) {
    // A folder standing in for a dashcam's drive.
    const auto device = ZEF_DeviceSpec_parse(*deviceText);
    if (!device) return in.usageError(device.error());
    ZEF_Result<ZEF_DeviceBackends> backends = ZEF_DeviceSpec_backends(*device);
    if (backends) {
      backend = backends->drive;
    } else {
      error = backends.error();
    }
  } else if (deviceText != nullptr) {
    if (!ZEF_SimDisk_isSpec(*deviceText))
      return in.usageError("--device takes sim-disk:FOLDER[,…] or ait:FOLDER");
    ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> sim = ZEF_Sim_openDisk(*deviceText);
    if (sim) {
      backend = std::move(*sim);
    } else {
      error = sim.error();
    }
  } else {
    backend = ZEF_DriveBackend_createLinux();
    if (!backend) error = "the device library (libudev) cannot be initialised";
  }
  if (!backend) return in.fail(kExitFailure, error);

  Json drives = Json::array();
  for (const DriveBackendDrive& drive : backend->list()) {
    const int code = ZEF_Disk_identify(backend.get(), drive.root);
    if (code == ZEF_DISK_NOTHING) continue;
    const std::uint32_t diskCode =
        code == ZEF_DISK_DEVICE && drive.vendor
            ? ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor)).diskCode
            : 0;
    Json found = {{"root", drive.root.string()},
                  {"device", drive.device},
                  {"vendor", drive.vendor ? ZEF_Disk_cleanText(*drive.vendor) : ""},
                  {"code", code},
                  {"diskCode", diskCode},
                  {"diskCodeText", diskCodeText(diskCode)}};
    if (code == ZEF_DISK_DASHCAM) {
      // A dashcam names itself in its "info.bin".
      ZEF_DeviceInfo info;
      (void)ZEF_Ait_readInfoFile(drive.root / kZEF_AitInfoFile, info);
      found["model"] = info.modelText();
    }
    drives.push_back(found);
  }
  if (in.has("json")) {
    printResult("%s\n", drives.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else if (drives.empty()) {
    printResult("no device of this program found\n");
  } else {
    for (const Json& d : drives) {
      const std::string name = d.contains("model") ? d["model"].get<std::string>()
                                                   : d["diskCodeText"].get<std::string>();
      // The device and vendor that are known (a folder dashcam has no vendor).
      std::string about;
      for (const char* key : {"device", "vendor"}) {
        const std::string part = d[key].get<std::string>();
        if (!part.empty()) about += (about.empty() ? "" : ", ") + part;
      }
      printResult("%d  %-4s  %s%s\n", d["code"].get<int>(), name.c_str(),
                  d["root"].get<std::string>().c_str(),
                  about.empty() ? "" : ("  (" + about + ")").c_str());
    }
  }
  return kExitOk;
}

const Registration reg{{
    .name = "scan",
    .summary = "list the connected devices of this program",
    .usage = "[--device sim-disk:FOLDER[,...] | --device ait:FOLDER] [--json]",
    .description = "Lists the removable drives that detection recognises, with their detection\n"
                   "code (1 mode-switch device, 2 disk device, 3 dashcam) and disk code (a\n"
                   "dashcam's model from its info.bin). It only looks: a mode-switch device is\n"
                   "listed, not told to switch.",
    .options = {{"device", 'd', "DEV",
                 "scan a simulated disk device (sim-disk:FOLDER) or a folder\n"
                 "standing in for a dashcam's drive (ait:FOLDER) instead"},
                {"json", 0, "", "print the list as JSON"}},
    .exitCodes = {{kExitOk, "the list was printed (it may be empty)"},
                  {kExitFailure, "the drives cannot be listed"},
                  {kExitUsage, "unusable arguments"}},
    .sections = {kDeviceTextsHelp},
    .run = &runScan,
}};

}  // namespace
