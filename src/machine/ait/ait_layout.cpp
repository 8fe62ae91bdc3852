/*
 * Lays out a package's regions behind the area base in one pass, each start being what the
 * placement before it returned, and leaves the final fit result to the shared radar mute and gps
 * step.
 */
#include "machine/ait/ait_layout.h"

#include "machine/layout_steps.h"

void ZEF_Ait_addLayout(ZEF_CheckOps& ops) { ops.dashcamLayout = &ZEF_Ait_layout; }

int ZEF_Ait_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, std::uint32_t trackSize) {
  using Info = ZEF_DeviceInfo;
  using zef::machine::placeRegion;
  using zef::machine::roundUp4k;

  const std::uint32_t areaBase = info.word(Info::kAreaBaseAt);
  info.setWord(Info::kWord107At, 0);
  // Server data gets size 0 here, so voice starts at the area base too.
  placeRegion(info, Info::kServerAddrAt, Info::kServerSizeAt, areaBase, 0);
  std::uint64_t at = placeRegion(info, Info::kVoiceAddrAt, Info::kVoiceSizeAt, areaBase,
                                 roundUp4k(plan.voice.size()));
  at = placeRegion(info, Info::kDisplayAddrAt, Info::kDisplaySizeAt, at,
                   roundUp4k(plan.display.size()));
  const std::uint64_t trackEnd =
      placeRegion(info, Info::kTrackAddrAt, Info::kTrackSizeAt, at, trackSize);
  return zef::machine::placeRadarMuteAndGps(info, plan, trackEnd);
}
