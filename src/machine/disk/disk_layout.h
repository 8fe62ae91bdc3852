// Where a package's data goes in a disk device's memory: from a fixed area
// base, server data, voice, display, track data, radar mute and gps data.
// Computed while the package is matched against the device, on the plan's
// copy of the device information. It also takes the stamps of the data to be
// written, so that the device information written back tells what it holds.
#pragma once

#include <cstdint>

#include "package/device_records.h"
#include "package/package_check.h"
#include "package/update_plan.h"

inline constexpr std::uint32_t kZEF_DiskAreaBase = 0x9B000;

// 0 when the data fits, 1 when not (the plan's needed end and gps room set).
[[nodiscard]] int ZEF_MachineDisk_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, bool relayout,
                                         std::uint32_t serverSize, std::uint32_t trackSize);
// Puts the layout where the package check looks for the disk platform's.
void ZEF_MachineDisk_addLayout(ZEF_CheckOps& ops);
