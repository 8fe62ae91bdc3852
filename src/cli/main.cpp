// tarnlo-cli: scripting, diagnostics and tests over the same core as the window.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"
#include "zef_common/entry/program_main.h"

namespace {

using namespace zef::cli;

// Flushing at once keeps the text in order with stderr output when both streams go to the same
// place.
void print(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  std::fflush(out);
}

// "tarnlo-cli help [TOPIC|COMMAND]".
int runHelp(const std::vector<std::string>& rest) {
  if (rest.empty()) {
    print(stdout, programHelp());
    return kExitOk;
  }
  if (rest.size() > 1) {
    printReason("help", "unexpected argument '" + rest[1] + "'");
    printUsageHint("");
    return kExitUsage;
  }
  const std::string& topic = rest[0];
  if (topic == "devices") {
    print(stdout, helpSection(kDeviceTextsHelp));
  } else if (topic == "index") {
    print(stdout, helpSection(kIndexHelp));
  } else if (topic == "environment") {
    print(stdout, helpSection(kEnvironmentHelp));
  } else if (const Command* command = findCommand(topic)) {
    print(stdout, commandHelp(*command));
  } else {
    std::vector<std::string> names = {"devices", "index", "environment"};
    for (const Command& c : commands()) names.push_back(std::string(c.name));
    std::string text = "no command or topic '" + topic + "'";
    const std::string near = nearestName(topic, names);
    if (!near.empty()) text += " (did you mean '" + near + "'?)";
    printReason("help", text);
    printUsageHint("");
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

// Its arguments as UTF-8 on every system (zef_common/entry: wmain on Windows).
int ZEF_Program_main(std::vector<std::string> argv) {
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  // Common options may also stand before the command.
  CommonSettings before;
  std::size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& a = args[i];
    if (a == "--version" || a == "-V") {
      print(stdout, versionText());
      return kExitOk;
    }
    if (a == "--help" || a == "-h") {
      print(stdout, programHelp());
      return kExitOk;
    }
    if (a == "--verbose" || a == "-v") {
      before.verbose = true;
    } else if (a == "--quiet" || a == "-q") {
      before.quiet = true;
    } else if (a == "--log-file" && i + 1 < args.size()) {
      before.logFile = args[++i];
    } else if (a.starts_with("--log-file=")) {
      before.logFile = a.substr(11);
    } else {
      std::string text = "unknown option " + a;
      if (a.starts_with("--")) {
        const std::string near =
            nearestName(a.substr(2), {"version", "help", "verbose", "quiet", "log-file"});
        if (!near.empty()) text += " (did you mean --" + near + "?)";
      }
      if (a == "--log-file") text = "--log-file needs a value (FILE)";
      printReason("", text);
      printUsageHint("");
      return kExitUsage;
    }
  }
  if (i == args.size()) {
    print(stderr, programHelp());
    return kExitUsage;
  }
  const std::string& name = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
  if (name == "help") return runHelp(rest);

  const Command* command = findCommand(name);
  if (command == nullptr) {
    std::vector<std::string> names = {"help"};
    for (const Command& c : commands()) names.push_back(std::string(c.name));
    std::string text = "unknown command '" + name + "'";
    const std::string near = nearestName(name, names);
    if (!near.empty()) text += " (did you mean '" + near + "'?)";
    printReason("", text);
    printUsageHint("");
    return kExitUsage;
  }

  ParseOutcome parsed = parseArguments(*command, rest);
  if (parsed.common.help) {
    print(stdout, commandHelp(*command));
    return kExitOk;
  }
  CommonSettings settings = parsed.common;
  if (parsed.error.empty() && !before.logFile.empty() && !settings.logFile.empty()) {
    parsed.error = "--log-file given more than once";
  }
  settings.verbose = settings.verbose || before.verbose;
  settings.quiet = settings.quiet || before.quiet;
  if (settings.logFile.empty()) settings.logFile = before.logFile;
  if (parsed.error.empty() && settings.verbose && settings.quiet) {
    parsed.error = "--quiet and --verbose do not go together";
  }
  if (!parsed.error.empty()) {
    printReason(command->name, parsed.error);
    printUsageHint(command->name);
    return kExitUsage;
  }
  if (const std::string fault = configureOutput(settings); !fault.empty()) {
    printReason(command->name, fault);
    return kExitUsage;
  }
  return command->run(*parsed.invocation);
}
