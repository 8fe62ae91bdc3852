// Fuzzes the package check over hostile packages: the profile lookup, voice
// selection (voice banks through the profile's filters, the sound list), gps
// data selection and rebuilding for chosen regions and countries, and the
// HID, disk and dashcam layouts, for one device of each kind. The trailer's
// checksum is fixed up first (as in package_load) so that mutations reach
// the sections. When the check says the data fits, every region the layout
// placed lies inside the device's memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/check.h"
#include "common/sealed_package.h"
#include "machine/ait/ait_layout.h"
#include "machine/disk/disk_layout.h"
#include "machine/hid/hid_layout.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/update_plan.h"

using fuzz::check;

namespace {

using Info = ZEF_DeviceInfo;

constexpr int kKnownBits = 1 | 2 | 4 | 8 | 32 | 64 | 512;

struct Device {
  ZEF_Platform platform;
  std::uint32_t capacity;
};
constexpr Device kDevices[] = {
    {ZEF_Platform::hidUpper, 8u << 20},
    {ZEF_Platform::hidLower, 4u << 20},
    {ZEF_Platform::disk, 16u << 20},
    {ZEF_Platform::dashcam, 64u << 20},
};

Info deviceInfo(const Package& p, const Device& d) {
  Info info;
  const std::uint32_t model =
      p.program.entries.empty() ? 0x37315152u : p.program.entries.front().modelCode();
  info.setWord(Info::kModelCodeAt, model);
  info.setPlatform(d.platform);
  info.setWord(Info::kCapacityAt, d.capacity);
  info.setWord(Info::kMarkerAt, kZEF_RecordMarker);
  return info;
}

// The regions a fitting layout placed end inside the memory.
void regionsInside(const ZEF_UpdatePlan& plan) {
  if (plan.eraseInfo) return;
  const Info& info = plan.deviceInfo;
  const std::uint64_t capacity = info.capacity();
  struct Region {
    const ZEF_PlanData* data;
    std::size_t addressAt;
  };
  for (const Region& r :
       {Region{&plan.voice, Info::kVoiceAddrAt}, Region{&plan.radarMute, Info::kRadarMuteAddrAt},
        Region{&plan.gps, Info::kGpsAddrAt}, Region{&plan.display, Info::kDisplayAddrAt},
        Region{&plan.tarnloCopy, Info::kTarnloCopyAddrAt}}) {
    if (r.data->empty()) continue;
    check(std::uint64_t{info.word(r.addressAt)} + r.data->size() <= capacity);
  }
}

void checkFor(const Package& p, const Device& d, const ZEF_CheckOps& ops, int variant) {
  ZEF_UpdatePlan plan;
  plan.writeBoot = plan.writeProgram = plan.writeVoice = plan.writeRadarMute = true;
  plan.writeGps = plan.writeTarnloCopy = plan.writeDisplay = plan.resetSettings = true;
  if (variant == 1) {
    // Half the regions chosen, the first country and sound.
    plan.regionsChosen = true;
    for (std::size_t r = 0; r < plan.regionMarks.size(); r += 2) plan.regionMarks[r] = 1;
    if (!p.countryGps2.entries.empty() || !p.countryGps.entries.empty()) {
      const auto& e = !p.countryGps2.entries.empty() ? p.countryGps2.entries.front()
                                                     : p.countryGps.entries.front();
      plan.countries = std::vector<std::string>{std::string(e.displayNameText())};
    }
    if (!p.soundList.items.empty())
      plan.soundName = std::string(p.soundList.items.front().displayNameText());
  }
  const int result =
      ZEF_Package_check(deviceInfo(p, d), &plan, &p, ZEF_ApnRecord{}, d.platform, variant, ops);
  check(result == -1 || (result & ~kKnownBits) == 0);
  if (result == 0) regionsInside(plan);
  ZEF_UpdatePlan_release(&plan);
  check(!plan.voice.rebuilt() && !plan.gps.rebuilt());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes = fuzz::sealedPackage(data, size);
  const PackagePtr p = ZEF_Package_loadMemory(bytes);
  if (!p) return 0;
  ZEF_CheckOps ops;
  ZEF_MachineHid_addLayout(ops);
  ZEF_MachineDisk_addLayout(ops);
  ZEF_Ait_addLayout(ops);
  ops.toolWindowOpen = [] { return true; };
  for (const Device& d : kDevices)
    for (int variant : {0, 1}) checkFor(*p, d, ops, variant);
  return 0;
}
