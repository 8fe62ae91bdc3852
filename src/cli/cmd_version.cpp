// tarnlo-cli version: the release number and the brand of this build.
#include "cli/command.h"
#include "cli/help.h"
#include "cli/output.h"

namespace {

using namespace zef::cli;

int runVersion(const Invocation&) {
  printResult("%s", versionText().c_str());
  return kExitOk;
}

const Registration reg{{
    .name = "version",
    .summary = "print the program's version, brand and licence (as --version does)",
    .usage = "",
    .exitCodes = {{kExitOk, "always"}},
    .run = &runVersion,
}};

}  // namespace
