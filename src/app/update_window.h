// The Update job as the main window runs it: the request from the window's
// own controls (the chosen file in control 101, the "Only gps data" box 108,
// its two selection dialogs), and the end of a run shown in it: the message
// box, the progress caption, the commands again and the status refresh.
// The desktop program's controller and the console both end a run this way.
#pragma once

#include <string_view>

#include "app/update_job.h"
#include "app/window_layer.h"

class ZEF_ProvinceMap;
struct ZEF_MachineManager;

// What the window's controls ask for; the Province dialog draws over `map`
// (may be null). The rest of the request is the host's.
ZEF_UpdateRequest ZEF_UpdateWindow_request(ZEF_WindowLayer& window, const ZEF_ProvinceMap* map);

// How a failure box tells the reason: on a line below the fixed text (a
// window), or not at all (the console, which prints its reasons itself).
enum class ZEF_BoxReason { below, none };

// Unless nothing is to be shown (a dialog was closed, the host declined):
// the report's message box (a failure with `titlePrefix` as its caption and
// the error icon, the fixed text first and the reason below it as `reason`
// says; the success with "Tarnlo") and the progress caption
// "Update Failed!" or "Update Successfully!". Then, while the manager has a
// machine, the commands are enabled again, and the status is refreshed.
// A run the program's close ended leaves the window alone.
void ZEF_UpdateWindow_finish(ZEF_WindowLayer& window, const ZEF_UpdateReport& report,
                             std::u16string_view titlePrefix, const ZEF_MachineManager* manager,
                             ZEF_BoxReason reason = ZEF_BoxReason::below);
