// The entry of a program: main() on Linux, wmain() on Windows (so that
// arguments arrive whole in any language, not in the ANSI code page), both
// handing the arguments over as UTF-8. A program links zef_entry and defines
// ZEF_Program_main instead of main. On Windows a console shows UTF-8 output
// for as long as the program runs.
#pragma once

#include <string>
#include <vector>

// args[0] is the program as it was started.
int ZEF_Program_main(std::vector<std::string> args);
