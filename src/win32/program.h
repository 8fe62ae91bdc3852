// The whole of tarnlo.exe: the command line (--device, --package or the one
// file a double-click on a ".kpx" passes, --help, --version), the backends
// of --device or of the real devices, start-up, the package given, the
// message loop and the end. A caller may look in once the window is up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "win32/shell.h"

// Runs on the window thread after start-up, before the message loop.
using ZEF_Win32Started = std::function<void(ZEF_App& app, ZEF_Win32Shell& shell)>;

// args[0] is the program as it was started; the rest as UTF-8.
int ZEF_Win32Tarnlo_main(const std::vector<std::string>& args,
                         const ZEF_Win32Started& started = {});
