// Pieces the three kinds' layout tests share: plan data of a size, a region
// of the device information as (address, size), a device of a capacity and
// platform, and the check that sizes near 4 GiB from a profile never wrap an
// end address back into a fit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "package/device_records.h"
#include "package/update_plan.h"

namespace layouttest {

using Info = ZEF_DeviceInfo;

inline void give(ZEF_PlanData& data, std::size_t size) {
  data.adopt(std::vector<std::uint8_t>(size, 0x5A));
}

struct Region {
  std::uint32_t address;
  std::uint32_t size;
  bool operator==(const Region&) const = default;
};

inline Region region(const Info& info, std::size_t addrAt) {
  return {info.word(addrAt), info.word(addrAt + 4)};
}

inline std::ostream& operator<<(std::ostream& os, const Region& r) {
  return os << std::hex << "[0x" << r.address << ", 0x" << r.size << "]";
}

inline Info deviceWithCapacity(std::uint32_t capacity, std::uint8_t platform) {
  Info info;
  info.setWord(Info::kCapacityAt, capacity);
  info.setByte(Info::kPlatformAt, platform);
  return info;
}

// (device information, plan, track size) -> the layout's result.
using TrackLayout = std::function<int(Info&, ZEF_UpdatePlan&, std::uint32_t)>;

// A track size near 4 GiB would wrap a 32-bit end address below the capacity.
inline void expectHugeTrackDoesNotFit(const TrackLayout& layout, std::uint8_t platform) {
  ZEF_UpdatePlan plan;
  give(plan.gps, 0x1000);
  Info info = deviceWithCapacity(0x800000, platform);
  EXPECT_EQ(layout(info, plan, 0xFFFFF000), 1);
  EXPECT_EQ(plan.neededEnd, 0xFFFFFFFFu);
  EXPECT_EQ(plan.gpsRoom, 0u);
}

}  // namespace layouttest
