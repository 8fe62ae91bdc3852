#include "cli/update_reasons.h"

#include <cstdio>
#include <vector>

#include "app/update_job.h"
#include "app/write_failure.h"
#include "machine/ait/ait_machine.h"
#include "machine/disk/disk_machine.h"
#include "machine/hid/hid_writer.h"
#include "package/package_check.h"

namespace zef::cli {

namespace {

using Info = ZEF_DeviceInfo;

// The text takes ten characters and a null byte, which fit the buffer. 4096 becomes "0x00001000".
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string checkReason(int result, const std::string& model, const ZEF_ToolFailure& tool) {
  const std::string device = model.empty() ? "this device" : "this device model " + model;
  std::vector<std::string> parts;
  if (result & kZEF_CheckDoesNotFit) {
    parts.push_back(
        "the data does not fit the device: choose regions with --regions or "
        "countries with --countries (names listed by `check`)");
  }
  if (result & kZEF_CheckNoVoice) parts.push_back("no voice data " + device + " can take");
  if (result & kZEF_CheckNoGps) parts.push_back("no gps data for " + device + " in the package");
  if (result & kZEF_CheckNoDisplay) parts.push_back("no display data for " + device);
  if (result & kZEF_CheckNoProgram) parts.push_back("no program for " + device + " in the package");
  if (result & kZEF_CheckNoBoot) parts.push_back("no boot code for " + device + " in the package");
  if (result & kZEF_CheckNeedsTool) parts.push_back(ZEF_ToolFailure_text(tool));
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text + " (" + std::to_string(result) + ")";
}

std::string writeReason(int code, const ZEF_DeviceInfo& layout, ZEF_MachineKind kind,
                        const ZEF_WriteFailure& failure) {
  const auto at = [&layout](std::size_t addrAt) { return " at " + hex(layout.word(addrAt)); };
  const bool hid = kind == ZEF_MACHINE_HID;
  std::string step;
  if (kind == ZEF_MACHINE_AIT) {
    switch (code) {
      case ZEF_AIT_WRITE_DISPLAY_FILE:
        step = "writing the display data into the dashcam tool's folder";
        break;
      case ZEF_AIT_WRITE_VOICE_OR_GPS_FILE:
        step = "writing the voice or gps data into the dashcam tool's folder";
        break;
      case ZEF_AIT_WRITE_NO_OUTPUT:
        step = "writing the dashcam's image SD_UpdateDV.bin";
        break;
      default:
        break;
    }
  } else if (hid) {
    switch (code) {
      case ZEF_HID_WRITE_MAIN_FAILED:
        step = "writing the main settings sector" + at(Info::kMainSettingsAddrAt);
        break;
      case ZEF_HID_WRITE_GPS_FAILED:
        step = "writing the gps data" + at(Info::kGpsAddrAt);
        break;
      case ZEF_HID_WRITE_COPY_OR_DISPLAY_FAILED:
        step = "writing the program copy" + at(Info::kTarnloCopyAddrAt) + " or the display data" +
               at(Info::kDisplayAddrAt);
        break;
      case ZEF_HID_WRITE_RADAR_MUTE_FAILED:
        step = "writing the radar-mute data" + at(Info::kRadarMuteAddrAt);
        break;
      case ZEF_HID_WRITE_VOICE_FAILED:
        step = "writing the voice data" + at(Info::kVoiceAddrAt);
        break;
      case ZEF_HID_WRITE_PROGRAM_FAILED:
        step = "writing the program";
        break;
      case ZEF_HID_WRITE_BOOT_FAILED:
        step = "writing the boot code at 0x00000000";
        break;
      default:
        break;
    }
  } else {
    switch (code) {
      case ZEF_DISK_WRITE_MAIN_FAILED:
        step = "writing the main settings";
        break;
      case ZEF_DISK_WRITE_GPS_BLOCK:
        step = "writing the gps data";
        break;
      case ZEF_DISK_WRITE_COPY_OR_DISPLAY_BLOCK:
      case ZEF_DISK_WRITE_COPY_OR_DISPLAY_FILE:
        step = "writing the program copy or the display data";
        break;
      case ZEF_DISK_WRITE_RADAR_MUTE_BLOCK:
        step = "writing the radar-mute data";
        break;
      case ZEF_DISK_WRITE_VOICE_BLOCK:
        step = "writing the voice data";
        break;
      case ZEF_DISK_WRITE_NO_MEMORY:
        step = "making room for the data (out of memory)";
        break;
      case ZEF_DISK_WRITE_DATA_FILE:
        step = "writing a data file on the drive";
        break;
      case ZEF_DISK_WRITE_SETTINGS_FILE:
        step = "writing the update marker or the settings on the drive";
        break;
      case ZEF_DISK_WRITE_NOT_A_DEVICE_DRIVE:
        step = "clearing the drive (it is not the device's drive)";
        break;
      default:
        break;
    }
  }
  if (code == -1 && hid) return "no device to write to (-1): it was unplugged or not opened";
  if (step.empty()) return "the write failed with code " + std::to_string(code);
  // A dashcam takes the tool's image whole or not at all; the tool's
  // resource files are the program's own to write.
  ZEF_WriteFailure known = failure;
  if (kind == ZEF_MACHINE_AIT) known.nothingWritten = true;
  const std::string cause = kind == ZEF_MACHINE_AIT && code != ZEF_AIT_WRITE_NO_OUTPUT
                                ? "the file could not be made or written whole"
                                : ZEF_WriteFailure_cause(known);
  return step + " failed (" + std::to_string(code) + "): " + cause + "; " +
         ZEF_WriteFailure_consequence(known);
}

}  // namespace zef::cli
