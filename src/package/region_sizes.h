// The region-size table of the province choice: for each of the 34 regions,
// the bytes its gps data would take on the device, in the gps format and with
// the point type filter of the profile the check matched.
#pragma once

#include <array>
#include <cstdint>

#include "package/update_plan.h"

struct Package;

// The package has region data in the gps format of the plan's profile
// (regionGps2 for format 2, else regionGps). False without a profile.
bool ZEF_Region_packageHasData(const Package* package, const ZEF_UpdatePlan& plan);

// The 34 estimates; all 0 without a package or a profile.
std::array<std::uint32_t, kZEF_RegionCount> ZEF_Region_sizes(const Package* package,
                                                             const ZEF_UpdatePlan& plan);
