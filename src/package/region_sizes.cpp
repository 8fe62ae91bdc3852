/*
 * Connects the matched profile to the size estimates: the profile decides which gps format is
 * counted and which point types are kept, and the counting itself is left to the estimate
 * functions. Without a package or a profile the results are empty, false or zero.
 */
#include "package/region_sizes.h"

#include <algorithm>

#include "package/package.h"
#include "package/program_entry.h"

namespace {

// The copy has no bounds check of its own: typeFilter() must not give more bytes than the filter
// holds.
PointTypeFilter filterOf(const ProgramEntry& profile) {
  PointTypeFilter filter{};
  const auto bytes = profile.typeFilter();
  std::copy(bytes.begin(), bytes.end(), filter.begin());
  return filter;
}

}  // namespace

bool ZEF_Region_packageHasData(const Package* package, const ZEF_UpdatePlan& plan) {
  if (package == nullptr || plan.profile == nullptr) return false;
  const RegionGps& regions = plan.profile->gpsFormat2() ? package->regionGps2 : package->regionGps;
  return !regions.entries.empty();
}

ZEF_GpsChoiceSizes ZEF_Region_choiceSizes(const Package* package, const ZEF_UpdatePlan& plan) {
  if (package == nullptr || plan.profile == nullptr) return {};
  const PointTypeFilter filter = filterOf(*plan.profile);
  return ZEF_PointSet_regionSizes(package, plan.profile->gpsFormat2(), &filter);
}

ZEF_GpsChoiceSizes ZEF_Country_choiceSizes(const Package* package, const ZEF_UpdatePlan& plan) {
  if (package == nullptr || plan.profile == nullptr) return {};
  const PointTypeFilter filter = filterOf(*plan.profile);
  return ZEF_PointSet_countrySizes(package, plan.profile->gpsFormat2(), &filter);
}

std::array<std::uint32_t, kZEF_RegionCount> ZEF_Region_sizes(const Package* package,
                                                             const ZEF_UpdatePlan& plan) {
  std::array<std::uint32_t, kZEF_RegionCount> shares{};
  const std::vector<std::uint32_t> all =
      ZEF_GpsChoice_shares(ZEF_Region_choiceSizes(package, plan));
  // Without entries nothing is copied and the shares stay at their initial zeros.
  std::copy_n(all.begin(), std::min(all.size(), shares.size()), shares.begin());
  return shares;
}
