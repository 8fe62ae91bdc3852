#include <windows.h>

#include <cstdlib>

#include "zef_common/entry/program_main.h"
#include "zef_common/wide_text.h"

namespace {

UINT g_consoleOutput = 0;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The console's code page is the console's, shared with the shell that runs the program:
  // it comes back when the program ends.
  g_consoleOutput = GetConsoleOutputCP();
  if (g_consoleOutput != 0 && g_consoleOutput != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { SetConsoleOutputCP(g_consoleOutput); });
  }
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(ZEF_Wide_toUtf8(argv[i]));
  return ZEF_Program_main(std::move(args));
}
