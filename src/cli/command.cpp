// The command registry and the parsed arguments a command reads.
#include "cli/command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/output.h"

namespace zef::cli {

namespace {
// The list is a local static, built on the first call, so a Registration in another source file
// can add to it during static initialization whatever order the files are initialized in.
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}

// A command asking for an option it never declared is a slip in its code,
// not in the user's input: stop loudly so that its tests find it.
[[noreturn]] void undeclared(const Command& command, std::string_view name) {
  std::fprintf(stderr, "tarnlo-cli %.*s: internal error: option --%.*s is not declared\n",
               static_cast<int>(command.name.size()), command.name.data(),
               static_cast<int>(name.size()), name.data());
  std::abort();
}
}  // namespace

Registration::Registration(Command command) {
  auto& list = registry();
  // Finds the first entry whose name is not less than the new one, which keeps the list in name
  // order. An equal name goes in front of the existing entry and both stay, so findCommand then
  // returns the later registration.
  const auto at =
      std::lower_bound(list.begin(), list.end(), command.name,
                       [](const Command& c, std::string_view name) { return c.name < name; });
  // Inserting can move the existing entries, so a pointer from findCommand holds only until the
  // next registration.
  list.insert(at, std::move(command));
}

const std::vector<Command>& commands() { return registry(); }

const Command* findCommand(std::string_view name) {
  for (const Command& c : registry())
    if (c.name == name) return &c;
  return nullptr;
}

// Keeps a pointer to the command, not a copy, so the command must outlive the invocation.
Invocation::Invocation(const Command& command,
                       std::map<std::string, std::vector<std::string>> given,
                       std::vector<std::string> positionals)
    : command_(&command), given_(std::move(given)), positionals_(std::move(positionals)) {}

// Null means declared but not given; an undeclared name aborts.
const std::vector<std::string>* Invocation::lookup(std::string_view name) const {
  const bool declared = std::any_of(command_->options.begin(), command_->options.end(),
                                    [name](const Option& o) { return o.name == name; });
  if (!declared) undeclared(*command_, name);
  const auto it = given_.find(std::string(name));
  return it == given_.end() ? nullptr : &it->second;
}

bool Invocation::has(std::string_view name) const { return lookup(name) != nullptr; }

const std::string* Invocation::value(std::string_view name) const {
  const auto* values = lookup(name);
  // The pointer leads into given_ and lives as long as the invocation. Values "a" then "b" give
  // "b".
  return values == nullptr || values->empty() ? nullptr : &values->back();
}

std::vector<std::string> Invocation::values(std::string_view name) const {
  const auto* values = lookup(name);
  return values == nullptr ? std::vector<std::string>{} : *values;
}

int Invocation::usageError(const std::string& text) const {
  printReason(command_->name, text);
  printUsageHint(command_->name);
  return kExitUsage;
}

int Invocation::fail(int code, const std::string& text) const {
  printReason(command_->name, text);
  return code;
}

}  // namespace zef::cli
