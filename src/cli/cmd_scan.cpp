// tarnlo-cli scan: the HID devices of this program and the removable drives
// that detection recognises, each with a readable kind and the device text
// that names it. It only looks: nothing is opened or made, a mode-switch
// device is listed, not told to switch. --device lists one simulated device
// (or a folder as a dashcam) instead, as the other commands would find it;
// a simulator's image, folder and log are not made for the look.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "hosts/device_text.h"
#include "hosts/system_backends.h"
#include "machine/ait/ait_info.h"
#include "machine/disk/disk_detect.h"
#include "machine/hid/hid_match.h"
#include "zef_common/path_text.h"

namespace {

using Json = nlohmann::ordered_json;

using namespace zef::cli;

// The disk code as its four characters ("" for none), printable ones only.
std::string diskCodeText(std::uint32_t code) {
  // The lowest byte of the code is the first character. 0x00004241 gives 0x41 'A', then 0x42 'B',
  // then meets a zero byte, so the text is "AB".
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((code >> (8 * i)) & 0xFF);
    // The first byte outside 0x20..0x7E ends the text; later bytes are not looked at. Code 0 stops
    // at i = 0 and gives "". Where char is signed, bytes from 0x80 up are negative and stop here
    // too.
    if (c < 0x20 || c > 0x7E) break;
    text.push_back(c);
  }
  return text;
}

// A drive's detection code as a kind and a text a person reads.
struct DriveKind {
  // The fixed word that goes into the JSON output as "kind"; the text beside it is for the table.
  // Both point to string literals, so a DriveKind can be returned and copied without owning
  // anything.
  const char* kind;
  const char* text;
};
// ZEF_DISK_DEVICE falls to the default. ZEF_DISK_NOTHING would as well, so listDrives skips that
// code before it asks for a kind.
DriveKind driveKind(int code) {
  switch (code) {
    case ZEF_DISK_MODE_SWITCH:
      return {"mode-switch", "HID device in its storage mode"};
    case ZEF_DISK_DASHCAM:
      return {"dashcam", "dashcam"};
    default:
      return {"disk", "disk device"};
  }
}

// The HID interfaces of this program the backend lists. Nothing is opened:
// opening one runs the device check, which may write to it.
// `given` is the simulated device's own text, which names it with its options.
void listHid(HidBackend& backend, const std::string* given, Json& found) {
  for (const HidBackendDevice& device : backend.enumerate()) {
    if (ZEF_Hid_matchDevice(device) == 0) continue;
    found.push_back({{"kind", "hid"},
                     {"kindText", "HID device"},
                     {"deviceText", given != nullptr ? *given : "hid:" + device.path},
                     {"device", device.path},
                     {"root", nullptr},
                     {"vendor", nullptr},
                     {"model", nullptr},
                     {"code", nullptr},
                     {"diskCode", nullptr},
                     {"diskCodeText", nullptr}});
  }
}

// The text --device takes for a drive: a dashcam's folder, a disk device's
// mount point (a simulated one by its own text); none for a device still in
// its storage mode, which no command opens before it switches to HID.
Json driveText(int code, const DriveBackendDrive& drive, const std::string* given) {
  if (code == ZEF_DISK_DASHCAM) return "ait:" + ZEF_Path_toUtf8(drive.root);
  if (code != ZEF_DISK_DEVICE) return nullptr;
  return given != nullptr ? *given : "disk:" + ZEF_Path_toUtf8(drive.root);
}

void listDrives(DriveBackend& backend, const std::string* given, Json& found) {
  for (const DriveBackendDrive& drive : backend.list()) {
    const int code = ZEF_Disk_identify(&backend, drive.root);
    if (code == ZEF_DISK_NOTHING) continue;
    const std::uint32_t diskCode =
        code == ZEF_DISK_DEVICE && drive.vendor
            ? ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor)).diskCode
            : 0;
    const DriveKind kind = driveKind(code);
    Json entry = {{"kind", kind.kind},
                  {"kindText", kind.text},
                  {"deviceText", driveText(code, drive, given)},
                  {"device", drive.device},
                  {"root", ZEF_Path_toUtf8(drive.root)},
                  {"vendor", drive.vendor ? ZEF_Disk_cleanText(*drive.vendor) : ""},
                  {"model", nullptr},
                  {"code", code},
                  {"diskCode", diskCode},
                  {"diskCodeText", diskCodeText(diskCode)}};
    if (code == ZEF_DISK_DASHCAM) {
      // A dashcam names itself in its "info.bin".
      ZEF_DeviceInfo info;
      (void)ZEF_Ait_readInfoFile(drive.root / kZEF_AitInfoFile, info);
      entry["model"] = info.modelText();
    } else if (diskCode != 0) {
      entry["model"] = diskCodeText(diskCode);
    }
    found.push_back(entry);
  }
}

int runScan(const Invocation& in) {
  const std::string* deviceText = in.value("device");

  // What to list: the system's HID devices and drives, or one simulated or
  // stand-in device instead.
  std::shared_ptr<HidBackend> hid;
  std::shared_ptr<DriveBackend> drives;
  std::string error;
  if (deviceText != nullptr) {
    const std::optional<ZEF_DeviceSpecKind> kind = ZEF_DeviceSpec_kindOf(*deviceText);
    if (kind != ZEF_DeviceSpecKind::simHid && kind != ZEF_DeviceSpecKind::simDisk &&
        kind != ZEF_DeviceSpecKind::ait)
      return in.usageError("--device takes sim-hid:IMAGE[,…], sim-disk:FOLDER[,…] or ait:FOLDER");
    const auto device = ZEF_DeviceSpec_parse(*deviceText);
    if (!device) return in.usageError(device.error());
    ZEF_Result<ZEF_DeviceBackends> backends = ZEF_DeviceSpec_listing(*device);
    if (!backends) return in.fail(kExitFailure, backends.error());
    hid = backends->hid;
    drives = backends->drive;
  } else {
    ZEF_Result<std::shared_ptr<HidBackend>> systemHid = ZEF_Host_systemHid();
    ZEF_Result<std::shared_ptr<DriveBackend>> systemDrives = ZEF_Host_systemDrives();
    if (systemHid) hid = *systemHid;
    if (systemDrives) drives = *systemDrives;
    if (!hid) printReason("scan", "the HID devices cannot be listed: " + systemHid.error());
    if (!drives) error = systemDrives.error();
    if (!drives && !hid) return in.fail(kExitFailure, error);
    if (!drives) printReason("scan", "the drives cannot be listed: " + error);
  }

  Json found = Json::array();
  if (hid) listHid(*hid, deviceText, found);
  if (drives) listDrives(*drives, deviceText, found);
  if (in.has("json")) {
    printResult("%s\n", found.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else if (found.empty()) {
    printResult("no device of this program found\n");
  } else {
    for (const Json& d : found) {
      const std::string model = d["model"].is_string() ? d["model"].get<std::string>() : "-";
      std::string where = d["deviceText"].is_string() ? d["deviceText"].get<std::string>() : "-";
      if (d["root"].is_string()) {
        // The device and vendor that are known (a folder dashcam has no vendor).
        std::string about;
        for (const char* key : {"device", "vendor"}) {
          const std::string part = d[key].get<std::string>();
          if (!part.empty()) about += (about.empty() ? "" : ", ") + part;
        }
        if (!about.empty()) where += "  (" + about + ")";
      }
      printResult("%-30s %-5s %s\n", d["kindText"].get<std::string>().c_str(), model.c_str(),
                  where.c_str());
    }
  }
  return kExitOk;
}

const Registration reg{{
    .name = "scan",
    .summary = "list the connected devices of this program (HID devices and drives)",
    .usage = "[--device sim-hid:IMAGE[,...] | --device sim-disk:FOLDER[,...] |\n"
             "       --device ait:FOLDER] [--json]",
    .description = "Lists the HID devices of this program and the removable drives that detection\n"
                   "recognises: each with its kind (HID device, disk device, a disk device still\n"
                   "in its storage mode, dashcam), its model where it is known without opening\n"
                   "it, and the device text to give --device (none for a device in its storage\n"
                   "mode, which no command opens before it switches to HID). It only looks: no\n"
                   "device is opened, nothing is made (a simulator's image, folder or log), and\n"
                   "a disk device in its storage mode is listed, not told to switch. In JSON\n"
                   "each entry also carries the drive's detection code (1 storage mode, 2 disk\n"
                   "device, 3 dashcam) and disk code.",
    .options = {{"device", 'd', "DEV",
                 "list a simulated HID device (sim-hid:IMAGE), a simulated disk\n"
                 "device (sim-disk:FOLDER) or a folder standing in for a dashcam's\n"
                 "drive (ait:FOLDER) instead"},
                {"json", 0, "", "print the list as JSON"}},
    .exitCodes = {{kExitOk, "the list was printed (it may be empty)"},
                  {kExitFailure, "the devices cannot be listed"},
                  {kExitUsage, "unusable arguments"}},
    .sections = {kDeviceTextsHelp},
    .run = &runScan,
}};

}  // namespace
