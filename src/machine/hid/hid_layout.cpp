/*
 * Assigns flash addresses and sizes to a package's data regions by writing them into the device
 * information, and reports whether everything fits. A plan that erases the settings areas takes
 * the fixed factory arrangement. Otherwise the regions are chained from the platform's area base
 * or kept where they are, and radar mute and gps data follow the end of the track data.
 */
#include "machine/hid/hid_layout.h"

#include "machine/layout_steps.h"

namespace {

using Info = ZEF_DeviceInfo;
using zef::machine::placeRegion;
using zef::machine::roundUp4k;

int factoryLayout(Info& info, ZEF_UpdatePlan& plan) {
  plan.tarnloCopy.clear();
  plan.display.clear();
  info.setWord(Info::kVoiceAddrAt, kZEF_HidFactoryVoiceAddr);
  info.setWord(Info::kRadarMuteAddrAt, kZEF_HidFactoryRadarMuteAddr);
  info.setWord(Info::kTarnloCopyAddrAt, 0);
  info.setWord(Info::kDisplayAddrAt, 0);
  const std::uint32_t capacity = info.capacity();
  // A device smaller than the factory gps address has no room for it rather
  // than a wrapped-around size.
  info.setWord(Info::kGpsAddrAt, kZEF_HidFactoryGpsAddr);
  info.setWord(Info::kGpsSizeAt,
               capacity > kZEF_HidFactoryGpsAddr ? capacity - kZEF_HidFactoryGpsAddr : 0);
  // Factory radar mute data starts at 0x16000, where the lower layout has its main settings, so
  // these sectors have no place here.
  for (std::size_t at : {Info::kMainSettingsAddrAt, Info::kMainSettingsSizeAt,
                         Info::kClientIdAddrAt, Info::kClientIdSizeAt}) {
    info.setWord(at, 0);
  }
  info.setWord(Info::kSettingsBlockAddrAt, kZEF_HidFactorySettingsAddr);
  info.setWord(Info::kSettingsBlockSizeAt, kZEF_HidSectorSize);
  // The gps data still has to end within the memory; the factory places it
  // and cannot move it, so more than that does not fit.
  plan.gpsRoom = capacity > kZEF_HidFactoryGpsAddr ? capacity - kZEF_HidFactoryGpsAddr : 0;
  // Added in 64 bits so that a large gps size cannot wrap and seem to fit. With a capacity of
  // 0x800000 the room is 0x522000 bytes.
  const std::uint64_t gpsEnd = std::uint64_t{kZEF_HidFactoryGpsAddr} + roundUp4k(plan.gps.size());
  if (gpsEnd <= capacity) return 0;
  plan.neededEnd = zef::machine::clamp32(gpsEnd);
  return 1;
}

}  // namespace

void ZEF_MachineHid_addLayout(ZEF_CheckOps& ops) { ops.hidLayout = &ZEF_MachineHid_layout; }

int ZEF_MachineHid_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, bool relayout,
                          std::uint32_t serverSize, std::uint32_t trackSize) {
  // Leaves before the platform is looked at; relayout and both sizes play no part in this case.
  if (plan.eraseInfo) return factoryLayout(info, plan);

  const ZEF_Platform platform = info.platform();
  const std::uint32_t areaBase =
      platform == ZEF_Platform::hidLower ? kZEF_HidLowerAreaBase : kZEF_HidUpperAreaBase;
  info.setWord(Info::kAreaBaseAt, areaBase);

  std::uint64_t trackEnd = zef::machine::trackEnd(info);
  if (relayout) {
    info.setWord(Info::kWord107At, 0);
    // Each call returns where the next region starts, so the order of the calls is the order in
    // flash. On the lower platform, 0x1800 bytes of server data take 0x2000 and voice starts at
    // 0x1B000.
    std::uint64_t at = placeRegion(info, Info::kServerAddrAt, Info::kServerSizeAt, areaBase,
                                   roundUp4k(serverSize));
    at =
        placeRegion(info, Info::kVoiceAddrAt, Info::kVoiceSizeAt, at, roundUp4k(plan.voice.size()));
    const std::uint64_t copySize = roundUp4k(plan.tarnloCopy.size());
    at = placeRegion(info, Info::kTarnloCopyAddrAt, Info::kTarnloCopySizeAt, at, copySize);
    if (copySize != 0) info.setByte(Info::kHasTarnloCopyAt, 1);
    at = placeRegion(info, Info::kDisplayAddrAt, Info::kDisplaySizeAt, at,
                     roundUp4k(plan.display.size()));
    trackEnd = placeRegion(info, Info::kTrackAddrAt, Info::kTrackSizeAt, at, trackSize);
  }

  if (zef::machine::placeRadarMuteAndGps(info, plan, trackEnd) != 0) return 1;

  // These must equal the addresses the machine reads and writes in hid_machine.h. They all lie
  // below the area base: the lower client-id sector ends at 0x19000, exactly where the lower area
  // begins.
  if (platform == ZEF_Platform::hidLower || platform == ZEF_Platform::hidUpper) {
    const bool upper = platform == ZEF_Platform::hidUpper;
    info.setWord(Info::kMainSettingsAddrAt, upper ? 0x1E000 : 0x16000);
    info.setWord(Info::kClientIdAddrAt, upper ? 0x1F000 : 0x18000);
    info.setWord(Info::kSettingsBlockAddrAt, upper ? 0x19000 : 0x11000);
  }
  info.setWord(Info::kMainSettingsSizeAt, kZEF_HidSectorSize);
  info.setWord(Info::kClientIdSizeAt, kZEF_HidSectorSize);
  info.setWord(Info::kSettingsBlockSizeAt, kZEF_HidSectorSize);
  // The query reads a stamp from its region only while the stored one is 0, so an old value must
  // not stay here.
  for (std::size_t at :
       {Info::kDisplayStampAt, Info::kVoiceStampAt, Info::kRadarMuteStampAt, Info::kGpsStampAt}) {
    info.setWord(at, 0);
  }
  return 0;
}
