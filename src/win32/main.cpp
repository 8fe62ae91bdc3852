// tarnlo.exe: the desktop program on Windows (program.h).
#include "win32/program.h"
#include "zef_common/entry/program_main.h"

int ZEF_Program_main(std::vector<std::string> args) { return ZEF_Win32Tarnlo_main(args); }
