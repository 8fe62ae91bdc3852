// Choosing the gps (camera point) data for a device: the chosen countries or
// regions re-encoded into the device's output format, the whole gps data
// narrowed by the profile's point type filter, or a gps data section as
// stored. Re-encoded data is new bytes owned by the plan.
#pragma once

#include "package/update_plan.h"

struct Package;
struct ProgramEntry;

// Fills plan.gps from the plan's choices and device information copy (gps
// format 2, flat gps data). Empty when the section is missing, the chosen
// names match nothing, or building fails.
void ZEF_Gps_select(ZEF_UpdatePlan& plan, const Package& package, const ProgramEntry& profile);
