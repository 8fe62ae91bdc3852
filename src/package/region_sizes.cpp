#include "package/region_sizes.h"

#include <algorithm>

#include "package/package.h"
#include "package/program_entry.h"
#include "package/region_estimate.h"

bool ZEF_Region_packageHasData(const Package* package, const ZEF_UpdatePlan& plan) {
  if (package == nullptr || plan.profile == nullptr) return false;
  const RegionGps& regions = plan.profile->gpsFormat2() ? package->regionGps2 : package->regionGps;
  return !regions.entries.empty();
}

std::array<std::uint32_t, kZEF_RegionCount> ZEF_Region_sizes(const Package* package,
                                                             const ZEF_UpdatePlan& plan) {
  if (package == nullptr || plan.profile == nullptr) return {};
  PointTypeFilter filter{};
  const auto bytes = plan.profile->typeFilter();
  std::copy(bytes.begin(), bytes.end(), filter.begin());
  return ZEF_PointSet_estimateRegions(package, plan.profile->gpsFormat2(), &filter);
}
