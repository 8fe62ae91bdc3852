// How a vendor tool is started here: through a launcher when one is set (a configured one, then
// the build's), else on Linux through Wine for a ".exe" when Wine is on the PATH, else by itself.
// The Jieli tool and the dashcam tool follow the same rule, and both run in the program's own Wine
// prefix.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZEF_LaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> args;  // after argv[0]
};

// `launchers` in order of precedence; the first that is not empty runs the tool, which becomes
// its first argument.
ZEF_LaunchCommand ZEF_Launcher_command(const std::filesystem::path& tool,
                                       std::vector<std::string> args,
                                       std::initializer_list<std::filesystem::path> launchers);

// Wine, which runs a ".exe" here: the first on PATH. None on Windows, which runs it itself.
std::optional<std::filesystem::path> ZEF_Launcher_wine();

// The first folder of PATH that holds an executable file `name` (on Windows also `name`.exe;
// PATH's folders are separated by ";" there); an empty entry (the current folder) is never
// searched.
std::optional<std::filesystem::path> ZEF_Path_findExecutable(std::string_view name);

// $XDG_DATA_HOME/tarnlo/wine (an absolute XDG_DATA_HOME only), else ~/.local/share/tarnlo/wine;
// empty when neither is known, and on Windows. Apart from any prefix of the user's; Wine makes it
// on its first start there.
std::filesystem::path ZEF_Wine_defaultPrefix();

// Wine has finished making the prefix (its update stamp is there).
bool ZEF_Wine_prefixReady(const std::filesystem::path& prefix);

// The environment entries ("NAME=value") of a tool started through a launcher: WINEPREFIX, Wine's
// debug output off unless the user set WINEDEBUG, and on a first start (a prefix not yet made)
// Wine's offer to download its .NET and HTML runtimes declined unless the user set
// WINEDLLOVERRIDES (the offer would wait for an answer nobody sees).
std::vector<std::string> ZEF_Wine_environment(const std::filesystem::path& prefix, bool firstStart);
