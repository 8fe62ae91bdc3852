// tarnlo-cli inspect PACKAGE [--json]: what a package's trailer and sections say.
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/inspect_report.h"
#include "cli/output.h"
#include "package/trailer.h"
#include "zef_common/stream.h"

namespace {

using namespace zef::cli;

int runInspect(const Invocation& in) {
  const std::string& name = in.positionals()[0];
  const std::filesystem::path path = name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return in.fail(kExitUsage, name + ": no such file");
  if (!std::filesystem::is_regular_file(path, ec))
    return in.fail(kExitUsage, name + ": not a regular file");
  ZEF_StreamPtr stream(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!stream) return in.fail(kExitUsage, name + ": cannot open");
  PackageTrailer trailer;
  if (!ZEF_Package_readTrailer(stream.get(), &trailer, nullptr))
    return in.fail(kExitUsage, name + ": not a package (no valid trailer)");

  const InspectJson report = ZEF_Inspect_report(stream.get(), trailer);
  if (in.has("json")) {
    printResult("%s\n", report.dump(2, ' ', false, InspectJson::error_handler_t::replace).c_str());
  } else {
    printResult("package   %s\n%s", name.c_str(), ZEF_Inspect_text(report).c_str());
  }
  return kExitOk;
}

const Registration reg{{
    .name = "inspect",
    .summary = "show what a package's trailer and sections hold",
    .usage = "PACKAGE [--json]",
    .description = "Reads the package's trailer, its section table and every section it can\n"
                   "parse (device profiles, sounds, regions and countries); touches no device.",
    .options = {{"json", 0, "", "print the report as JSON"}},
    .minPositionals = 1,
    .maxPositionals = 1,
    .exitCodes = {{kExitOk, "the report was printed"},
                  {kExitUsage, "unusable arguments, no such file, or not a package"}},
    .run = &runInspect,
}};

}  // namespace
