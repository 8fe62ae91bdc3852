// Steps shared by the three layout computations: rounding to 4 KiB sectors
// and placing the regions that follow the track data (radar mute, then gps
// data) against the device's capacity. Arithmetic is done in 64 bits so that
// sizes taken from a package or a device cannot wrap an end address back
// below the capacity.
#pragma once

#include <cstdint>

#include "package/device_records.h"
#include "package/update_plan.h"

namespace zef::machine {

inline std::uint64_t roundUp4k(std::uint64_t n) { return (n + 0xFFF) & ~std::uint64_t{0xFFF}; }

// Addresses and sizes go into the record as 32-bit values; a layout that
// needs more than that does not fit anyway and says so.
inline std::uint32_t clamp32(std::uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Sets a region of the record (address and size) and gives its end.
inline std::uint64_t placeRegion(ZEF_DeviceInfo& info, std::size_t addrAt, std::size_t sizeAt,
                                 std::uint64_t address, std::uint64_t size) {
  info.setWord(addrAt, clamp32(address));
  info.setWord(sizeAt, clamp32(size));
  return address + size;
}

// The end of the track data as the record holds it.
inline std::uint64_t trackEnd(const ZEF_DeviceInfo& info) {
  return std::uint64_t{info.word(ZEF_DeviceInfo::kTrackAddrAt)} +
         info.word(ZEF_DeviceInfo::kTrackSizeAt);
}

// Radar mute from trackEnd, gps data after it, the used end after that. 0
// when the used end lies within the capacity; otherwise 1 with the plan's
// needed end. The room left for gps data is set either way (the choice
// dialogs measure their choices against it).
inline int placeRadarMuteAndGps(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan,
                                std::uint64_t trackEnd) {
  const std::uint64_t radarEnd =
      placeRegion(info, ZEF_DeviceInfo::kRadarMuteAddrAt, ZEF_DeviceInfo::kRadarMuteSizeAt,
                  trackEnd, roundUp4k(plan.radarMute.size()));
  const std::uint64_t usedEnd =
      placeRegion(info, ZEF_DeviceInfo::kGpsAddrAt, ZEF_DeviceInfo::kGpsSizeAt, radarEnd,
                  roundUp4k(plan.gps.size()));
  info.setWord(ZEF_DeviceInfo::kUsedEndAt, clamp32(usedEnd));
  const std::uint64_t capacity = info.capacity();
  // No room at all when the gps data would already start past the end.
  plan.gpsRoom = radarEnd < capacity ? static_cast<std::uint32_t>(capacity - radarEnd) : 0;
  if (usedEnd <= capacity) return 0;
  plan.neededEnd = clamp32(usedEnd);
  return 1;
}

}  // namespace zef::machine
