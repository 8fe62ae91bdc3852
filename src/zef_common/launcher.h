// How a vendor tool is started here: through a launcher when one is set (a configured one, then
// the build's), else through Wine for a ".exe" when Wine is on the PATH, else by itself. The
// Jieli tool and the dashcam tool follow the same rule.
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

// The first folder of PATH that holds an executable file `name`; an empty entry (the current
// folder) is never searched.
std::optional<std::filesystem::path> ZEF_Path_findExecutable(std::string_view name);
