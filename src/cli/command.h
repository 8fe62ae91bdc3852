// The subcommands of tarnlo-cli and the option parser they share.
//
// Adding a command: write src/cli/cmd_NAME.cpp with a function
// `int run(const zef::cli::Invocation& in)` and one static
// `zef::cli::Registration` holding its Command: the name, a one-line
// summary (the command list shows it), the usage line after "tarnlo-cli
// NAME", a short description, every option it takes (long name without the
// dashes, an optional letter, the value's placeholder for an option that
// takes one, its help), how many positional arguments it takes, its exit
// codes and the help sections it shares (kDeviceTextsHelp, ...). Every text
// flows: the help wraps it to 80 columns (and the man page fills it), so a
// line break in the source is only a blank; a blank line in a description
// starts a paragraph. The parser rejects whatever is not declared, so the
// run function only reads `in.has("json")`, `in.value("device")`,
// `in.positionals()`. Print the result with printResult (stdout), notes with
// printNote and reasons with printReason (stderr, output.h); a reason that
// ends the command with exit 2 goes through `in.usageError(...)` (the
// arguments' shape) or `in.fail(code, ...)` (an input file that is missing,
// unusable or not what the command reads, such as a file that is no
// package: 2). `-h/--help`, `-v/--verbose`, `-q/--quiet` and `--log-file` are
// every command's and are handled before run is called: a command never sees
// them and must not declare them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common_settings.h"

namespace zef::cli {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDialogClosed = 3;

struct Option {
  std::string_view name{};       // "device" is --device
  char letter = 0;               // 'd' is -d; 0: no short form
  std::string_view valueName{};  // "DEV": the option takes a value; empty: a switch
  std::string_view help{};       // flowing text
  bool repeatable = false;       // a valued option given more than once collects its values
};

struct ExitCode {
  int code;
  std::string_view meaning;  // flowing text
};

// The help sections several commands share, printed after their options
// (help.h: kDeviceTextsHelp, ...).
enum class HelpSection { deviceTexts, index, environment };

class Invocation;
using CommandFn = int (*)(const Invocation& in);

// Every member has a default, so a command names only what it has.
struct Command {
  std::string_view name{};
  std::string_view summary{};      // one line for the command list
  std::string_view usage{};        // what follows "tarnlo-cli NAME"
  std::string_view description{};  // a paragraph or two (a blank line between); may be empty
  std::vector<Option> options{};
  std::size_t minPositionals = 0;
  std::size_t maxPositionals = 0;
  std::vector<ExitCode> exitCodes{};
  // Shared help sections printed after the options (device texts, ...).
  std::vector<HelpSection> sections{};
  CommandFn run = nullptr;
};

struct Registration {
  explicit Registration(Command command);
};

// Every registered command, in name order.
const std::vector<Command>& commands();
const Command* findCommand(std::string_view name);

// The parsed arguments of one command.
class Invocation {
 public:
  Invocation(const Command& command, std::map<std::string, std::vector<std::string>> given,
             std::vector<std::string> positionals);

  const Command& command() const { return *command_; }
  // The option (by its long name) was given.
  [[nodiscard]] bool has(std::string_view name) const;
  // Its value, or null when it was not given; for a repeatable option the last.
  [[nodiscard]] const std::string* value(std::string_view name) const;
  // Every value of a repeatable option, in the order given.
  [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
  const std::vector<std::string>& positionals() const { return positionals_; }

  // Prints "tarnlo-cli NAME: text" and the hint to --help on stderr; returns 2.
  [[nodiscard]] int usageError(const std::string& text) const;
  // Prints "tarnlo-cli NAME: text" on stderr; returns code (a missing or
  // unusable input file is kExitUsage without the hint).
  [[nodiscard]] int fail(int code, const std::string& text) const;

 private:
  const std::vector<std::string>* lookup(std::string_view name) const;

  const Command* command_;
  std::map<std::string, std::vector<std::string>> given_;
  std::vector<std::string> positionals_;
};

// The options every command takes.
const std::vector<Option>& commonOptions();

// What the parser made of a command's arguments: the invocation, or the one
// reason they cannot be used (the first fault found).
struct ParseOutcome {
  std::string error;  // empty: the arguments are usable
  CommonSettings common;
  std::optional<Invocation> invocation;  // set when error is empty and help was not asked
};

// GNU-style: "--name=value", "--name value", "-x value", "-xvalue", switch
// letters together ("-vy"), "--" ends the options. A valued option given
// twice (unless repeatable), an unknown option (with a "did you mean" for a
// near miss), a value for a switch, a missing value and a wrong number of
// positionals are errors. When -h/--help is among the arguments nothing else
// is checked.
ParseOutcome parseArguments(const Command& command, const std::vector<std::string>& args);

// The nearest of `candidates` to `word` when it is close enough to be a
// typing slip; empty otherwise.
std::string nearestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace zef::cli
