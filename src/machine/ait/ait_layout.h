// Where a package's data goes on a dashcam: after the resource files already
// in the vendor tool's folder (the area base), voice, display, track data,
// radar mute and gps data. Computed while the package is matched against the
// dashcam, on the plan's copy of the device information.
#pragma once

#include <cstdint>

#include "package/device_records.h"
#include "package/package_check.h"
#include "package/update_plan.h"

// 0 when the data fits, 1 when not (the plan's needed end and gps room set).
[[nodiscard]] int ZEF_Ait_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan,
                                 std::uint32_t trackSize);
// Puts the layout where the package check looks for the dashcam platform's.
// The dashcam machine's registration calls it beside its factory (and its
// tool-window test).
void ZEF_Ait_addLayout(ZEF_CheckOps& ops);
