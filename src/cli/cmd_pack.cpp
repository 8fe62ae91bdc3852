// tarnlo-cli pack MANIFEST -o PACKAGE: builds a kpx from a JSON manifest.
#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/output.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "zef_common/path_text.h"

namespace {

using namespace zef::cli;

int runPack(const Invocation& in) {
  const std::string* output = in.value("output");
  if (output == nullptr) return in.usageError("no output file (-o PACKAGE)");
  const std::string& manifest = in.positionals()[0];
  const std::filesystem::path manifestFile = ZEF_Path_fromUtf8(manifest);
  const std::filesystem::path outputFile = ZEF_Path_fromUtf8(*output);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(manifestFile, ec)) {
    return in.fail(kExitUsage, manifest + ": no such file");
  }

  const auto content = ZEF_Manifest_load(manifestFile);
  if (!content) {
    return in.fail(kExitFailure, manifest + ": " + content.error());
  }
  std::string error;
  if (!ZEF_Builder_writeKpxFile(*content, outputFile, &error)) {
    return in.fail(kExitFailure, error);
  }
  printResult("wrote %s (%ju bytes)\n", output->c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(outputFile, ec)));
  return kExitOk;
}

// The equal minimum and maximum declare exactly one positional, which runPack relies on when it
// reads positionals()[0] without a check.
const Registration reg{{
    .name = "pack",
    .summary = "build a package from a JSON manifest (for package producers and tests)",
    .usage = "MANIFEST -o PACKAGE",
    .description = "Writes the package the manifest describes; its data files are read\n"
                   "relative to the manifest's folder.",
    .options = {{"output", 'o', "PACKAGE", "the package file to write"}},
    .minPositionals = 1,
    .maxPositionals = 1,
    .exitCodes = {{kExitOk, "the package was written"},
                  {kExitFailure, "the manifest is not valid or the package cannot be written"},
                  {kExitUsage, "unusable arguments or no such manifest"}},
    .run = &runPack,
}};

}  // namespace
