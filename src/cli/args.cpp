// The command registry and the argument helpers every command uses.
#include <algorithm>
#include <string>

#include "cli/command.h"

namespace zef::cli {

namespace {
// A function-local static is built on first use, so a Registration in another source file can add
// to it during static initialisation, whichever file is initialised first.
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}
}  // namespace

Registration::Registration(Command command) { registry().push_back(command); }

const std::vector<Command>& commands() { return registry(); }

bool hasFlag(const Args& args, std::string_view flag) {
  for (const auto& a : args)
    if (a == flag) return true;
  return false;
}

// The result points into args and lives as long as it does. The first occurrence decides, and
// whatever word follows is the value, even one with dashes.
const std::string* optionValue(const Args& args, std::string_view option, bool* missingValue) {
  if (missingValue) *missingValue = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != option) continue;
    if (i + 1 < args.size()) return &args[i + 1];
    if (missingValue) *missingValue = true;
    return nullptr;
  }
  return nullptr;
}

// A valued option takes the next word with it. With --device valued, "--device x --json y" leaves
// just y; a single-dash word such as -p stays in the list.
std::vector<std::string> positionals(const Args& args,
                                     const std::vector<std::string_view>& valued) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool takesValue = false;
    for (auto v : valued)
      if (a == v) takesValue = true;
    if (takesValue) {
      ++i;
      continue;
    }
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') continue;
    out.push_back(a);
  }
  return out;
}

// Gives the first fault as text, or an empty string. Unknown options are reported before missing
// values.
std::string optionFault(const Args& args, const std::vector<std::string_view>& valued,
                        const std::vector<std::string_view>& flags) {
  for (const std::string& a : args) {
    if (!a.starts_with("--")) continue;
    if (std::find(flags.begin(), flags.end(), a) == flags.end() &&
        std::find(valued.begin(), valued.end(), a) == valued.end()) {
      return "unknown option " + a;
    }
  }
  for (std::string_view option : valued) {
    bool missing = false;
    optionValue(args, option, &missing);
    if (missing) return std::string(option) + " needs a value";
  }
  return {};
}

}  // namespace zef::cli
