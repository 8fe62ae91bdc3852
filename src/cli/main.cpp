// tarnlo-cli: scripting, diagnostics and tests over the same core as the window.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "zef_common/log.h"

namespace {
void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: tarnlo-cli COMMAND [arguments]\n\ncommands:\n");
  for (const auto& c : zef::cli::commands())
    std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    return zef::cli::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    printUsage(stdout);
    return zef::cli::kExitOk;
  }
  zef::cli::Args args(argv + 2, argv + argc);
  // JSON on stdout must stay parseable: the log lines move to stderr then.
  if (zef::cli::hasFlag(args, "--json")) ZEF_Log_setSink(ZEF_Log_lineSink(stderr));
  for (const auto& c : zef::cli::commands())
    if (c.name == name) return c.run(args);
  std::fprintf(stderr, "tarnlo-cli: unknown command '%s'\n", name.c_str());
  printUsage(stderr);
  return zef::cli::kExitUsage;
}
