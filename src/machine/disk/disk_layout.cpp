#include "machine/disk/disk_layout.h"

#include "machine/layout_steps.h"
#include "zef_common/bytes.h"

namespace {

using Info = ZEF_DeviceInfo;
using zef::machine::placeRegion;
using zef::machine::roundUp4k;

void takeStamp(Info& info, std::size_t stampAt, const ZEF_PlanData& data, bool firstMayBeOne) {
  if (data.empty()) return;
  std::uint32_t stamp = zef::bytes::le32(data.bytes(), 0);
  // Gps data whose first word is 1 carries a version header: its stamp follows.
  if (firstMayBeOne && stamp == 1) stamp = zef::bytes::le32(data.bytes(), 4);
  info.setWord(stampAt, stamp);
}

}  // namespace

void ZEF_MachineDisk_addLayout(ZEF_CheckOps& ops) { ops.diskLayout = &ZEF_MachineDisk_layout; }

int ZEF_MachineDisk_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, bool relayout,
                           std::uint32_t serverSize, std::uint32_t trackSize) {
  takeStamp(info, Info::kVoiceStampAt, plan.voice, false);
  takeStamp(info, Info::kRadarMuteStampAt, plan.radarMute, false);
  takeStamp(info, Info::kGpsStampAt, plan.gps, true);
  takeStamp(info, Info::kDisplayStampAt, plan.display, false);

  info.setWord(Info::kAreaBaseAt, kZEF_DiskAreaBase);
  std::uint64_t trackEnd = zef::machine::trackEnd(info);
  if (relayout) {
    info.setWord(Info::kWord107At, 0);
    std::uint64_t at = placeRegion(info, Info::kServerAddrAt, Info::kServerSizeAt,
                                   kZEF_DiskAreaBase, roundUp4k(serverSize));
    at =
        placeRegion(info, Info::kVoiceAddrAt, Info::kVoiceSizeAt, at, roundUp4k(plan.voice.size()));
    at = placeRegion(info, Info::kDisplayAddrAt, Info::kDisplaySizeAt, at,
                     roundUp4k(plan.display.size()));
    trackEnd = placeRegion(info, Info::kTrackAddrAt, Info::kTrackSizeAt, at, trackSize);
  }
  if (zef::machine::placeRadarMuteAndGps(info, plan, trackEnd) != 0) return 1;
  info.setWord(Info::kWord171At, 0);
  info.setWord(Info::kWord175At, 0);
  return 0;
}
