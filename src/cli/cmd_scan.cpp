// tarnlo-cli scan: the removable drives that detection recognises, with
// their detection code (1 mode-switch device, 2 disk device, 3 dashcam) and
// disk code. It only looks: a mode-switch device is listed, not told to
// switch. --device sim-disk:FOLDER[,…] scans a simulated device instead.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/command.h"
#include "machine/disk/disk_detect.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/disk_sim_options.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kUsage = "scan [--device sim-disk:FOLDER[,…]] [--json]";

[[nodiscard]] int usageError(const std::string& text) {
  std::fprintf(stderr, "tarnlo-cli scan: %s\n", text.c_str());
  return zef::cli::kExitUsage;
}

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

int runScan(const zef::cli::Args& args) {
  static const std::vector<std::string_view> valued = {"--device"};
  for (const std::string& a : args) {
    if (a.starts_with("--") && a != "--json" && a != "--device") {
      return usageError("unknown option " + a);
    }
  }
  if (!zef::cli::positionals(args, valued).empty())
    return usageError("usage: " + std::string(kUsage));
  bool missing = false;
  const std::string* deviceText = zef::cli::optionValue(args, "--device", &missing);
  if (missing) return usageError("--device needs a value");

  std::unique_ptr<DriveBackend> backend;
  std::string error;
  if (deviceText != nullptr) {
    if (!ZEF_SimDisk_isSpec(*deviceText)) return usageError("--device takes sim-disk:FOLDER[,…]");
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
  if (!backend) {
    std::fprintf(stderr, "tarnlo-cli scan: %s\n", error.c_str());
    return zef::cli::kExitFailure;
  }

  Json drives = Json::array();
  for (const DriveBackendDrive& drive : backend->list()) {
    const int code = ZEF_Disk_identify(backend.get(), drive.root);
    if (code == ZEF_DISK_NOTHING) continue;
    const std::uint32_t diskCode =
        code == ZEF_DISK_DEVICE && drive.vendor
            ? ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor)).diskCode
            : 0;
    drives.push_back({{"root", drive.root.string()},
                      {"device", drive.device},
                      {"vendor", drive.vendor ? ZEF_Disk_cleanText(*drive.vendor) : ""},
                      {"code", code},
                      {"diskCode", diskCode},
                      {"diskCodeText", diskCodeText(diskCode)}});
  }
  if (zef::cli::hasFlag(args, "--json")) {
    std::printf("%s\n", drives.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else if (drives.empty()) {
    std::printf("no device of this program found\n");
  } else {
    for (const Json& d : drives) {
      std::printf("%d  %-4s  %s  (%s, %s)\n", d["code"].get<int>(),
                  d["diskCodeText"].get<std::string>().c_str(),
                  d["root"].get<std::string>().c_str(), d["device"].get<std::string>().c_str(),
                  d["vendor"].get<std::string>().c_str());
    }
  }
  return zef::cli::kExitOk;
}

const zef::cli::Registration reg{{"scan", kUsage, &runScan}};

}  // namespace
