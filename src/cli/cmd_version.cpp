#include <cstdio>

#include "cli/command.h"
#include "tarnlo_settings.h"

namespace {
int runVersion(const zef::cli::Args&) {
  std::printf("tarnlo-cli (brand %.*s)\n", static_cast<int>(zef_settings::kBrandCode.size()),
              zef_settings::kBrandCode.data());
  return zef::cli::kExitOk;
}
const zef::cli::Registration reg{{"version", "version", &runVersion}};
}  // namespace
