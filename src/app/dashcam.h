// Dashcams in a program: the dashcam kind registered with the manager over
// this platform's tool-window backend (on Linux the window helper under
// Wine, in the program's own prefix), and the tool's start-up and exit
// steps. Both front ends use it: tarnlo-cli for an "ait:" device, and the
// desktop program for the whole run.
#pragma once

struct ZEF_MachineManager;

// Gives the process its dashcam tool backend unless it already has one
// (a test's fake stays), then registers the dashcam kind with the manager.
void ZEF_Dashcam_install(ZEF_MachineManager& manager);
// At start-up, before any dashcam is opened: closes tool windows a run
// before left open (nothing is started when there is no tool environment).
void ZEF_Dashcam_startup();
// At exit (and when a command is done with a dashcam): closes the tool's
// windows and deletes the private copy the tool ran from.
void ZEF_Dashcam_shutdown();
