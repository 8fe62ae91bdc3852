// The texts of the desktop program's failure boxes beyond the fixed ones:
// the fixed text stays the box's first line and the plain reason (which
// step, which address, what the device did) goes below it; and a drive
// eject the system refused, told with why and what the user can do. Any
// window of the program (Qt, a Win32 one) shows these texts as they are.
#pragma once

#include <string>
#include <string_view>

#include "app/update_job.h"

// The first line of the box that tells a refused eject.
inline constexpr char16_t kZEF_EjectRefusedText[] =
    u"The drive could not be ejected, so the device cannot switch to HID mode.";

// message, then the reason on a line of its own as a sentence (capital
// first letter, full stop); message alone without one.
std::u16string ZEF_FailureBox_text(std::u16string_view message, std::string_view reason);

// The reason line of a failed update's box: the report's reason (which
// step, which address, what a verify found, why the device is gone) with
// what it means for the device; for a package the check refused, what the
// package lacks. Empty when the box's text says it all (another Tarnlo
// holds the device, no file, a download).
std::string ZEF_UpdateReport_boxReason(const ZEF_UpdateReport& report);

// Why an eject was refused and what to do, in plain words, from what the
// system said ("udisks2 refused to unmount /media/u/STICK:
// org.freedesktop.UDisks2.Error.DeviceBusy: …"): a busy drive, an eject the
// user may not do, no udisks2 to ask, or anything else.
std::string ZEF_EjectRefusal_reason(std::string_view why);
// The whole box: kZEF_EjectRefusedText and that reason.
std::u16string ZEF_EjectRefusal_boxText(std::string_view why);
