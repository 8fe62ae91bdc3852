// The size tables of the province and country choices: for each region or
// country, what its gps data takes on the device, in the gps format and with
// the point type filter of the profile the check matched (region_estimate.h).
#pragma once

#include <array>
#include <cstdint>

#include "package/region_estimate.h"
#include "package/update_plan.h"

struct Package;

// The package has region data in the gps format of the plan's profile
// (regionGps2 for format 2, else regionGps). False without a profile.
bool ZEF_Region_packageHasData(const Package* package, const ZEF_UpdatePlan& plan);

// The counts behind the province choice (34 entries) and the country choice
// (one per country list entry); no entries without a package or a profile.
ZEF_GpsChoiceSizes ZEF_Region_choiceSizes(const Package* package, const ZEF_UpdatePlan& plan);
ZEF_GpsChoiceSizes ZEF_Country_choiceSizes(const Package* package, const ZEF_UpdatePlan& plan);

// Each region's share; all 0 without a package or a profile.
std::array<std::uint32_t, kZEF_RegionCount> ZEF_Region_sizes(const Package* package,
                                                             const ZEF_UpdatePlan& plan);
