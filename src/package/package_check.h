// Matching a package to a device and choosing what to write. The check finds
// the device profile for the device's platform and model, fills the update
// plan with the device records, the data of each kind (taken from the
// package, or rebuilt for the user's region, country and sound choices and
// the profile's filters) and the flags the writers need, and finally asks the
// machine's layout computation whether it all fits. The result is a set of
// bits that tells the update job what is missing or what to ask the user.
//
// The layouts and the dashcam tool-window test are the machines' own; the
// device layer hands them in (ZEF_CheckOps) so that this module does not
// depend on it. A missing layout counts as "fits", a missing tool-window test
// as an open window.
#pragma once

#include <cstdint>
#include <functional>

#include "package/device_records.h"
#include "package/update_plan.h"

struct Package;

// Result bits. 2, 4 and 8 come together; 1, 32, 64 and 512 come alone.
inline constexpr int kZEF_CheckDoesNotFit = 1;  // needed end and gps room are set
inline constexpr int kZEF_CheckNoVoice = 2;
inline constexpr int kZEF_CheckNoGps = 4;
inline constexpr int kZEF_CheckNoDisplay = 8;
inline constexpr int kZEF_CheckNoProgram = 32;
inline constexpr int kZEF_CheckNoBoot = 64;
inline constexpr int kZEF_CheckNeedsTool = 512;  // dashcam whose vendor tool is not open

struct ZEF_CheckOps {
  // (plan's device information, plan, relayout, server data size, track data size)
  using Layout =
      std::function<int(ZEF_DeviceInfo&, ZEF_UpdatePlan&, bool, std::uint32_t, std::uint32_t)>;
  // (plan's device information, plan, track data size)
  using DashcamLayout = std::function<int(ZEF_DeviceInfo&, ZEF_UpdatePlan&, std::uint32_t)>;

  Layout hidLayout;                      // ZEF_Platform::hidLower and hidUpper
  Layout diskLayout;                     // ZEF_Platform::disk
  DashcamLayout dashcamLayout;           // ZEF_Platform::dashcam
  std::function<bool()> toolWindowOpen;  // the dashcam vendor tool's window
};

// platform: the machine's kind (for a HID machine, its layout), from the
// machine manager. eraseDefault: a HID device that had no stored information. A null plan or
// package gives 32 (nothing to write).
[[nodiscard]] int ZEF_Package_check(const ZEF_DeviceInfo& info, ZEF_UpdatePlan* plan,
                                    const Package* package, const ZEF_ApnRecord& apn,
                                    ZEF_Platform platform, int eraseDefault,
                                    const ZEF_CheckOps& ops = {});
