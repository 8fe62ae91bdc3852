// Where a package's data regions go in a HID device's flash. The variable
// area after the fixed sectors holds, in order: server data, voice, Tarnlo
// copy, display, track data, radar mute, gps data. Computed while the package
// is matched against the device, on the plan's copy of the device
// information; the HID package writer then writes each region where this
// put it.
#pragma once

#include <cstdint>

#include "package/device_records.h"
#include "package/package_check.h"
#include "package/update_plan.h"

// The factory arrangement used when the plan erases the settings areas.
inline constexpr std::uint32_t kZEF_HidFactoryVoiceAddr = 0xDE000;
inline constexpr std::uint32_t kZEF_HidFactoryRadarMuteAddr = 0x16000;
inline constexpr std::uint32_t kZEF_HidFactoryGpsAddr = 0x2DE000;
inline constexpr std::uint32_t kZEF_HidFactorySettingsAddr = 0x11000;

inline constexpr std::uint32_t kZEF_HidLowerAreaBase = 0x19000;
inline constexpr std::uint32_t kZEF_HidUpperAreaBase = 0x21000;
inline constexpr std::uint32_t kZEF_HidSectorSize = 0x1000;

// 0 when the data fits, 1 when not (the plan's needed end and gps room set).
// relayout places the regions in front of the radar mute data anew (voice,
// Tarnlo copy or display is being written); otherwise they stay where the
// device reported them.
[[nodiscard]] int ZEF_MachineHid_layout(ZEF_DeviceInfo& info, ZEF_UpdatePlan& plan, bool relayout,
                                        std::uint32_t serverSize, std::uint32_t trackSize);
// Puts the layout where the package check looks for the HID platforms'.
void ZEF_MachineHid_addLayout(ZEF_CheckOps& ops);
