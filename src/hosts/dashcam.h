// Dashcams in a program: the dashcam kind registered with the manager over
// this platform's tool-window backend (ZEF_Host_toolWindows: on Linux the
// window helper under Wine, in the program's own prefix), and the tool's
// start-up and exit steps. Both front ends use it: tarnlo-cli for an "ait:" device, and the
// desktop program for the whole run.
#pragma once

struct ZEF_MachineManager;

// Gives the process its dashcam tool backend unless it already has one
// (a test's fake stays), then registers the dashcam kind with the manager.
void ZEF_Dashcam_install(ZEF_MachineManager& manager);
// At start-up: closes every window of the tool a run before left open.
// Nothing is started to look when the tool environment does not run (on
// Linux: no wineserver for the program's prefix).
void ZEF_Dashcam_closeTools();
// When a command is done with a dashcam: closes the tool's windows and
// deletes the private copy the tool ran from.
void ZEF_Dashcam_shutdown();
