// tarnlo-cli inspect PACKAGE [--json]: what a package's trailer and sections say.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/inspect_report.h"
#include "package/trailer.h"
#include "zef_common/stream.h"

namespace {

[[nodiscard]] int inspectError(const std::string& text) {
  std::fprintf(stderr, "tarnlo-cli inspect: %s\n", text.c_str());
  return zef::cli::kExitUsage;
}

int runInspect(const zef::cli::Args& args) {
  const auto files = zef::cli::positionals(args, {});
  for (const auto& a : args)
    if (a.starts_with("--") && a != "--json") return inspectError("unknown option " + a);
  if (files.size() != 1) return inspectError("usage: inspect PACKAGE [--json]");
  const std::filesystem::path path = files[0];

  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return inspectError(files[0] + ": no such file");
  if (!std::filesystem::is_regular_file(path, ec))
    return inspectError(files[0] + ": not a regular file");
  ZEF_StreamPtr stream(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!stream) return inspectError(files[0] + ": cannot open");
  PackageTrailer trailer;
  if (!ZEF_Package_readTrailer(stream.get(), &trailer, nullptr))
    return inspectError(files[0] + ": not a package (no valid trailer)");

  const InspectJson report = ZEF_Inspect_report(stream.get(), trailer);
  if (zef::cli::hasFlag(args, "--json")) {
    std::printf("%s\n", report.dump(2, ' ', false, InspectJson::error_handler_t::replace).c_str());
  } else {
    std::printf("package   %s\n%s", files[0].c_str(), ZEF_Inspect_text(report).c_str());
  }
  return zef::cli::kExitOk;
}

const zef::cli::Registration reg{{"inspect", "inspect PACKAGE [--json]", &runInspect}};

}  // namespace
