// tarnlo-cli pack MANIFEST -o PACKAGE: builds a kpx from a JSON manifest.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"

namespace {

[[nodiscard]] int packUsage(const char* why) {
  std::fprintf(stderr, "tarnlo-cli pack: %s\nusage: pack MANIFEST -o PACKAGE\n", why);
  return zef::cli::kExitUsage;
}

int runPack(const zef::cli::Args& args) {
  bool missingValue = false;
  const std::string* output = zef::cli::optionValue(args, "-o", &missingValue);
  const auto manifests = zef::cli::positionals(args, {"-o"});
  if (missingValue || !output) return packUsage("no output file (-o PACKAGE)");
  if (manifests.size() != 1) return packUsage("give exactly one manifest");
  for (const auto& a : args)
    if (a.starts_with("--")) return packUsage(("unknown option " + a).c_str());

  const auto content = ZEF_Manifest_load(manifests[0]);
  if (!content) {
    std::fprintf(stderr, "tarnlo-cli pack: %s: %s\n", manifests[0].c_str(),
                 content.error().c_str());
    return zef::cli::kExitFailure;
  }
  std::string error;
  if (!ZEF_Builder_writeKpxFile(*content, *output, &error)) {
    std::fprintf(stderr, "tarnlo-cli pack: %s\n", error.c_str());
    return zef::cli::kExitFailure;
  }
  std::error_code ec;
  std::printf("wrote %s (%ju bytes)\n", output->c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(*output, ec)));
  return zef::cli::kExitOk;
}

const zef::cli::Registration reg{{"pack", "pack MANIFEST -o PACKAGE", &runPack}};

}  // namespace
