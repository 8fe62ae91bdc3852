#include "machine/disk/disk_layout.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "machine/layout_steps.h"
#include "package/point_format.h"
#include "package/roll.h"
#include "zef_common/bytes.h"

namespace {

using Info = ZEF_DeviceInfo;
using zef::machine::placeRegion;
using zef::machine::roundUp4k;

// The first bytes of the data as the device will hold them: stored
// scrambled data goes to the device descrambled, and its stamp is a plain
// word. The first words of a stream descramble on their own.
std::vector<std::uint8_t> plainHead(const ZEF_PlanData& data) {
  const std::span<const std::uint8_t> head =
      data.bytes().first(std::min<std::size_t>(8, data.size()));
  if (!data.scrambled()) return {head.begin(), head.end()};
  std::optional<std::vector<std::uint8_t>> plain = ZEF_Roll_descrambledCopy(head);
  return plain ? std::move(*plain) : std::vector<std::uint8_t>{};
}

// Voice, radar mute and display data carry their stamp in the first word.
void takeStamp(Info& info, std::size_t stampAt, const ZEF_PlanData& data) {
  if (data.empty()) return;
  info.setWord(stampAt, zef::bytes::le32(plainHead(data), 0));
}

}  // namespace

void ZEF_MachineDisk_addLayout(ZEF_CheckOps& ops) { ops.diskLayout = &ZEF_MachineDisk_layout; }

int ZEF_MachineDisk_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, bool relayout,
                           std::uint32_t serverSize, std::uint32_t trackSize) {
  takeStamp(info, Info::kVoiceStampAt, plan.voice);
  takeStamp(info, Info::kRadarMuteStampAt, plan.radarMute);
  if (!plan.gps.empty())
    info.setWord(Info::kGpsStampAt, ZEF_PointFormat_stamp(plainHead(plan.gps)));
  takeStamp(info, Info::kDisplayStampAt, plan.display);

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
