#include "machine/hid/hid_backup_plan.h"

#include <algorithm>
#include <array>

#include "machine/hid/hid_layout.h"
#include "machine/layout_steps.h"

namespace {

using Info = ZEF_DeviceInfo;

constexpr std::uint32_t kBootEnd = 0x8000;

// The end of the furthest data region a layout names (address + size of
// each region with a size), and its used end.
std::uint64_t dataEnd(const ZEF_DeviceInfo& info) {
  constexpr std::array<std::pair<std::size_t, std::size_t>, 7> kRegions = {{
      {Info::kServerAddrAt, Info::kServerSizeAt},
      {Info::kVoiceAddrAt, Info::kVoiceSizeAt},
      {Info::kTarnloCopyAddrAt, Info::kTarnloCopySizeAt},
      {Info::kDisplayAddrAt, Info::kDisplaySizeAt},
      {Info::kTrackAddrAt, Info::kTrackSizeAt},
      {Info::kRadarMuteAddrAt, Info::kRadarMuteSizeAt},
      {Info::kGpsAddrAt, Info::kGpsSizeAt},
  }};
  std::uint64_t end = info.word(Info::kUsedEndAt);
  for (const auto& [addrAt, sizeAt] : kRegions) {
    const std::uint32_t size = info.word(sizeAt);
    if (size != 0) end = std::max(end, std::uint64_t{info.word(addrAt)} + size);
  }
  return end;
}

}  // namespace

std::vector<ZEF_HidMemoryPart> ZEF_HidBackup_parts(const ZEF_HidBackupScope& scope) {
  if (scope.device == nullptr) return {};
  const ZEF_DeviceInfo& device = *scope.device;
  // Only whole sectors of the device are read.
  const std::uint64_t capacity = device.capacity() & ~std::uint64_t{kZEF_HidSectorSize - 1};
  if (capacity == 0) return {};
  const std::uint32_t settings = scope.upperLayout ? 0x19000 : 0x11000;
  const std::uint32_t areaBase = scope.upperLayout ? kZEF_HidUpperAreaBase : kZEF_HidLowerAreaBase;
  std::uint64_t end = areaBase;
  if (scope.whole || scope.noStoredInfo) {
    end = capacity;
  } else {
    end = std::max(end, dataEnd(device));
    if (scope.planned != nullptr) end = std::max(end, dataEnd(*scope.planned));
    end = std::min(zef::machine::roundUp4k(end), capacity);
  }
  // The data regions go with option 1 unless the device's information says 0.
  const std::uint8_t dataOption = device.byte(Info::kWriteOptionAt) == 0 ? 1 : 0;
  const ZEF_HidMemoryPart all[] = {
      {0, kBootEnd, 0, "boot"},
      {kBootEnd, settings - kBootEnd, 1, "program"},
      {settings, areaBase - settings, 0, "records"},
      {areaBase, static_cast<std::uint32_t>(end > areaBase ? end - areaBase : 0), dataOption,
       "data"},
  };
  std::vector<ZEF_HidMemoryPart> parts;
  for (ZEF_HidMemoryPart part : all) {
    if (part.address >= capacity || part.length == 0) continue;
    part.length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(part.length, capacity - part.address));
    parts.push_back(part);
  }
  return parts;
}
