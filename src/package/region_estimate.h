// Size estimates per region for the province choice: how many bytes each
// region's points would take on the device once filtered by the profile's
// point types, counted in the short record form with separate extras.
#pragma once

#include <array>
#include <cstdint>

#include "package/point_set.h"
#include "package/update_plan.h"

struct Package;

// Estimate for region i = 9 x kept points + 8 x points with extra data, from
// entry i of regionGps2 (format2) or regionGps. The entries are taken to be in
// region order; regions past the entry count estimate 0. A null filter keeps
// every point. All estimates are 0 without a package or when memory runs out.
std::array<std::uint32_t, kZEF_RegionCount> ZEF_PointSet_estimateRegions(
    const Package* package, bool format2, const PointTypeFilter* filter);
