#include "package/package_check.h"

#include <array>
#include <string_view>

#include "package/gps_select.h"
#include "package/package.h"
#include "package/program_entry.h"
#include "package/voice_select.h"

namespace {

using Info = ZEF_DeviceInfo;
using Entry = ProgramEntry;

// Models whose settings areas are always erased instead of written.
constexpr std::array<std::string_view, 6> kEraseModels = {"RQ11", "RQ12", "RQ13",
                                                          "RQ14", "RQ15", "RQ16"};

bool alwaysErases(const Entry& profile) {
  // The 4 characters of the code, not the byte after them: that one already
  // belongs to the image offset.
  const std::string model = profile.modelText();
  for (std::string_view code : kEraseModels) {
    if (model == code) return true;
  }
  return false;
}

std::uint8_t flag(bool on) { return on ? 1 : 0; }

// The device information as a package write sends it for this profile.
void applyProfile(Info& info, const Entry& profile, const Package& package) {
  info.setByte(Info::kPlatformAt, static_cast<std::uint8_t>(profile.platform()));
  info.setByte(Info::kAltVoiceAt, flag(profile.altVoice()));
  info.setByte(Info::kVoiceCAt, flag(profile.voiceC()));
  info.setByte(Info::kFlatGpsAt, flag(profile.flatGps()));
  info.setByte(Info::kGpsFormat2At, flag(profile.gpsFormat2()));
  info.setByte(Info::kVoiceBankAt, flag(profile.voiceBank()));
  info.setByte(Info::kWriteOptionAt, flag(profile.writeOption() != 0));
  info.setByte(Info::kSoundKind3At, flag(profile.soundKind3()));
  info.setByte(Info::kDisplayKindAt, profile.displayKind());
  info.setByte(Info::kKeepsApnAt, flag(profile.apnRecord()));
  info.setByte(Info::kNoVoiceAt, flag(profile.noVoice()));
  info.setWord(Info::kModelCodeAt, profile.modelCode());
  info.setWord(Info::kModelWordAt, profile.deviceWord());
  info.setWord(Info::kWord0At, 0);
  info.setByte(Info::kByte12At, 0);
  info.setWord(Info::kWord13At, 0);
  info.setByte(Info::kByte17At, 0);
  info.setByte(Info::kHasTarnloCopyAt, flag(!package.tarnloCopy.empty()));
  info.setByte(Info::kByte20At, 0);
}

void takeBlob(ZEF_PlanData& data, const PackageBlob& blob) {
  data.clear();
  if (!blob.empty()) data.borrow(blob.data, blob.storedScrambled);
}

const PackageBlob* displayOf(const Package& package, std::uint8_t kind) {
  switch (kind) {
    case 1:
      return &package.display1;
    case 2:
      return &package.display2;
    case 3:
      return &package.display3;
    case 4:
      return &package.display4;
    default:
      return nullptr;
  }
}

bool toolWindowOpen(const ZEF_CheckOps& ops) { return !ops.toolWindowOpen || ops.toolWindowOpen(); }

}  // namespace

int ZEF_Package_check(const ZEF_DeviceInfo& deviceInfo, ZEF_UpdatePlan* planPtr,
                      const Package* packagePtr, const ZEF_ApnRecord& apn, ZEF_Platform machine,
                      int eraseDefault, const ZEF_CheckOps& ops) {
  if (planPtr == nullptr || packagePtr == nullptr) return kZEF_CheckNoProgram;
  ZEF_UpdatePlan& plan = *planPtr;
  const Package& package = *packagePtr;
  const bool hid = machine == ZEF_Platform::hidLower || machine == ZEF_Platform::hidUpper;

  // The plan works on copies of the machine's records.
  plan.apn = apn;
  plan.eraseInfo = eraseDefault != 0;
  plan.deviceInfo = deviceInfo;
  Info& info = plan.deviceInfo;

  // Boot: a HID device cannot be updated without one.
  plan.boot.clear();
  if (plan.writeBoot) {
    takeBlob(plan.boot, package.boot);
    if (plan.boot.empty() && hid) return kZEF_CheckNoBoot;
  }

  // The profile for the device's platform and model, which reshapes the information.
  plan.profile = nullptr;
  plan.program.clear();
  plan.programImageRead = false;
  std::uint32_t serverSize = 0;
  std::uint32_t trackSize = 0;
  if (plan.writeProgram) {
    const Entry* profile = ZEF_Package_findProgram(&package, info.platform(), info.modelCode());
    plan.profile = profile;
    if (profile == nullptr) {
      plan.writeProgram = false;
      plan.writeBoot = false;
      plan.resetSettings = false;
    } else {
      plan.eraseInfo = alwaysErases(*profile) || profile->eraseFlag();
      applyProfile(info, *profile, package);
      serverSize = profile->serverSize();
      trackSize = profile->trackSize();
      if (!profile->image.empty()) plan.program.borrow(profile->image, true);
      plan.programImageRead = profile->imageRead();
    }
  } else {
    plan.resetSettings = false;
  }

  // Nothing to write without a program image (and so without a profile).
  if (plan.program.empty() || plan.profile == nullptr) return kZEF_CheckNoProgram;
  const Entry& profile = *plan.profile;

  // A dashcam is written through its vendor's tool, which must be running.
  if (machine == ZEF_Platform::dashcam && !toolWindowOpen(ops)) return kZEF_CheckNeedsTool;

  int missing = 0;
  bool relayout = false;

  // Voice, unless the model takes none.
  if (plan.writeVoice && info.byte(Info::kNoVoiceAt) == 0) {
    ZEF_Voice_select(plan, package, profile);
    if (plan.voice.empty()) missing |= kZEF_CheckNoVoice;
    relayout = true;
  } else {
    plan.voice.clear();
    plan.writeClientBlock = false;
  }

  // Radar mute, when the model takes it.
  plan.radarMute.clear();
  if (plan.writeRadarMute && profile.radarMute()) takeBlob(plan.radarMute, package.radarMute);

  // Gps data, narrowed to the chosen countries or regions.
  plan.gps.clear();
  if (plan.writeGps) {
    ZEF_Gps_select(plan, package, profile);
    if (plan.gps.empty()) missing |= kZEF_CheckNoGps;
  }

  // The copy of Tarnlo the device carries.
  plan.tarnloCopy.clear();
  if (plan.writeTarnloCopy) {
    const ZEF_Platform platform = info.platform();
    if (platform == ZEF_Platform::disk) takeBlob(plan.tarnloCopy, package.tarnloCopy2);
    if (platform == ZEF_Platform::hidLower || platform == ZEF_Platform::hidUpper)
      takeBlob(plan.tarnloCopy, package.tarnloCopy);
    if (!plan.tarnloCopy.empty()) relayout = true;
  }

  // Display data of the device's display kind.
  plan.display.clear();
  const std::uint8_t displayKind = info.byte(Info::kDisplayKindAt);
  if (plan.writeDisplay && displayKind != 0) {
    if (const PackageBlob* blob = displayOf(package, displayKind)) takeBlob(plan.display, *blob);
    if (plan.display.empty()) missing |= kZEF_CheckNoDisplay;
    relayout = true;
  }

  // Does it fit? Each machine kind lays out its own memory.
  const auto layout = [&]() -> int {
    switch (info.platform()) {
      case ZEF_Platform::hidLower:
      case ZEF_Platform::hidUpper:
        return ops.hidLayout ? ops.hidLayout(info, plan, relayout, serverSize, trackSize) : 0;
      case ZEF_Platform::disk:
        return ops.diskLayout ? ops.diskLayout(info, plan, relayout, serverSize, trackSize) : 0;
      case ZEF_Platform::dashcam:
        if (!toolWindowOpen(ops)) return kZEF_CheckNeedsTool;
        return ops.dashcamLayout ? ops.dashcamLayout(info, plan, trackSize) : 0;
      default:
        return 0;
    }
  };

  // Missing data is reported before the layout is asked. When only the gps
  // data is missing (no country chosen yet), the layout still runs, for the
  // room the country choice has.
  if (missing == kZEF_CheckNoGps) (void)layout();
  if (missing != 0) return missing;
  return layout();
}
