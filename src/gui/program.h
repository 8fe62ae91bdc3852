// The whole of tarnlo's main(): the command line (read before Qt starts, so
// that --help and --version need no display), the backends of --device or of
// the real devices, the QApplication, start-up, the package of --package,
// the event loop and the end. A caller may look in once the window is up
// (the GUI demo presses Update there).
#pragma once

#include <functional>

#include "app/app_main.h"
#include "gui/qt_shell.h"

// Runs on the GUI thread after start-up, before the event loop.
using ZEF_TarnloStarted = std::function<void(ZEF_App& app, ZEF_QtShell& shell)>;

int ZEF_Tarnlo_main(int argc, char** argv, const ZEF_TarnloStarted& started = {});
