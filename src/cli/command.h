// The subcommands of tarnlo-cli. Each command file registers itself with a
// static Registration, so adding a command touches no shared table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zef::cli {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDialogClosed = 3;

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct Command {
  std::string_view name;
  std::string_view usage;
  CommandFn run;
};

struct Registration {
  explicit Registration(Command command);
};

const std::vector<Command>& commands();

// Small argument helpers: "--name value" options and "--flag" switches.
[[nodiscard]] bool hasFlag(const Args& args, std::string_view flag);
// The value after `option`, or nullptr when absent; sets `missingValue` when the option is last.
const std::string* optionValue(const Args& args, std::string_view option,
                               bool* missingValue = nullptr);
// Arguments that are neither options nor their values; `valued` lists the options that take one.
std::vector<std::string> positionals(const Args& args, const std::vector<std::string_view>& valued);
// What is wrong with the options of `args`, empty when nothing: the first
// "--x" that is neither in `valued` nor in `flags` ("unknown option --x"),
// else the first valued option given last ("--x needs a value").
std::string optionFault(const Args& args, const std::vector<std::string_view>& valued,
                        const std::vector<std::string_view>& flags);

}  // namespace zef::cli
