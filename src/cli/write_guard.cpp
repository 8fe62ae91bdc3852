#include "cli/write_guard.h"

#include <algorithm>
#include <cstdio>

#include "machine/hid/hid_machine.h"
#include "package/point_format.h"
#include "package/program_entry.h"
#include "package/roll.h"
#include "zef_common/date.h"

namespace zef::cli {

namespace {

using Info = ZEF_DeviceInfo;

// Ties a plan's data member to the index of its address word in the layout, so one loop can check
// all the regions in the table.
struct Region {
  ZEF_PlanData ZEF_UpdatePlan::*data;
  std::size_t addrAt;
  const char* name;
};

constexpr Region kRegions[] = {
    {&ZEF_UpdatePlan::gps, Info::kGpsAddrAt, "gps data"},
    {&ZEF_UpdatePlan::voice, Info::kVoiceAddrAt, "voice data"},
    {&ZEF_UpdatePlan::radarMute, Info::kRadarMuteAddrAt, "radar-mute data"},
    {&ZEF_UpdatePlan::tarnloCopy, Info::kTarnloCopyAddrAt, "program copy"},
    {&ZEF_UpdatePlan::display, Info::kDisplayAddrAt, "display data"},
};

// Units change at 1024, so 1023 gives "1023 bytes" and 1536 gives "1.5 KiB".
std::string sizeText(std::uint32_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  } else if (bytes >= 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%u bytes", bytes);
  }
  return text;
}

}  // namespace

std::vector<std::string> unplacedData(const ZEF_UpdatePlan& plan) {
  std::vector<std::string> names;
  const ZEF_Platform platform = plan.deviceInfo.platform();
  // Only the HID layout keeps its regions at addresses above a floor.
  if (platform != ZEF_Platform::hidLower && platform != ZEF_Platform::hidUpper) return names;
  for (const Region& r : kRegions) {
    // A region without data is no problem wherever its address lies; it is reported only when
    // there is something to write and the address is below the floor.
    if ((plan.*r.data).size() != 0 && plan.deviceInfo.word(r.addrAt) < kZEF_HidSettingsLower) {
      names.push_back(r.name);
    }
  }
  return names;
}

std::uint32_t plannedGpsStamp(const ZEF_UpdatePlan& plan) {
  if (plan.gps.empty()) return 0;
  // The stamp is read from the head of the data, so one page at most is copied. The copy is what
  // gets descrambled, and the plan keeps the bytes it will write.
  const std::size_t n = std::min<std::size_t>(plan.gps.size(), kZEF_HidPage);
  std::vector<std::uint8_t> head(plan.gps.data(), plan.gps.data() + n);
  // Stored data is rolling-XOR scrambled from its first byte.
  if (plan.gps.scrambled()) {
    ZEF_RollState state = ZEF_Roll_beginDescramble();
    ZEF_Roll_descramble(&state, head);
  }
  return ZEF_PointFormat_stamp(head);
}

std::string isoDate(std::uint32_t seconds) {
  if (seconds == 0 || seconds == 0xFFFFFFFFu) return {};
  ZEF_DateTime date;
  ZEF_Date_fromSeconds(seconds, &date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::vector<std::string> writeSummary(const ZEF_UpdatePlan& plan) {
  std::vector<std::string> lines;
  if (plan.profile != nullptr) {
    std::string model = plan.profile->modelText();
    // The model text may contain null bytes; it is cut at the first one, and erasing from the end
    // does nothing when there is none.
    model.erase(model.find('\0') == std::string::npos ? model.size() : model.find('\0'));
    lines.push_back("profile " + model);
  }
  const auto part = [&lines](const char* name, const ZEF_PlanData& data) {
    if (data.size() == 0) return;
    std::string line = name;
    // Pads the name to 17 columns so that the sizes line up.
    line.resize(17, ' ');
    lines.push_back(line + sizeText(data.size()));
  };
  part("gps data", plan.gps);
  part("voice data", plan.voice);
  part("radar-mute data", plan.radarMute);
  part("program copy", plan.tarnloCopy);
  part("display data", plan.display);
  // Program and boot can be present in the plan without being written, so their flags decide
  // first.
  if (plan.writeProgram) part("program", plan.program);
  if (plan.writeBoot) part("boot", plan.boot);
  if (plan.eraseInfo) lines.push_back("the device's stored information is erased first");
  if (plan.resetSettings) lines.push_back("the device's settings go back to their defaults");
  if (const std::string date = isoDate(plannedGpsStamp(plan)); !date.empty()) {
    lines.push_back("data date afterwards " + date);
  }
  return lines;
}

}  // namespace zef::cli
