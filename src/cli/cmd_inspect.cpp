// tarnlo-cli inspect FILE [--json]: what a package's trailer and sections
// say, or what a backup holds.
#include <array>
#include <filesystem>
#include <string>

#include "cli/command.h"
#include "cli/inspect_backup.h"
#include "cli/inspect_report.h"
#include "cli/output.h"
#include "package/package.h"
#include "package/trailer.h"
#include "zef_common/input_file.h"
#include "zef_common/path_text.h"

namespace {

using namespace zef::cli;

int runInspect(const Invocation& in) {
  const std::string& name = in.positionals()[0];
  // A FIFO or a device is refused before anything would wait on it.
  auto file = ZEF_InputFile_open(ZEF_Path_fromUtf8(name));
  if (!file) return in.fail(kExitUsage, name + ": " + file.error());
  std::array<std::uint8_t, ZEF_BackupFormat::kMagic.size()> start{};
  if (ZEF_Stream_read(file->stream.get(), start.data(), start.size()) ==
          static_cast<std::int32_t>(start.size()) &&
      ZEF_Backup_hasMagic(start))
    return runInspectBackup(in, name);
  ZEF_Stream_seek(file->stream.get(), 0);
  if (auto fits = ZEF_Package_sizeFits(file->size); !fits)
    return in.fail(kExitUsage, name + ": " + fits.error());
  PackageTrailer trailer;
  if (!ZEF_Package_readTrailer(file->stream.get(), &trailer, nullptr))
    return in.fail(kExitUsage, name + ": not a package (no valid trailer)");

  // The report shows what a package that does not load says of itself,
  // the locator at fault included.
  const InspectJson report = ZEF_Inspect_report(file->stream.get(), trailer, file->size);
  if (in.has("json")) {
    printResult("%s\n", report.dump(2, ' ', false, InspectJson::error_handler_t::replace).c_str());
  } else {
    printResult("package   %s\n%s", name.c_str(), ZEF_Inspect_text(report).c_str());
  }
  if (const auto e = report.find("loadError"); e != report.end() && e->is_string())
    return in.fail(kExitUsage, name + ": " + e->get<std::string>());
  return kExitOk;
}

const Registration reg{{
    .name = "inspect",
    .summary = "show what a package's trailer and sections hold, or what a backup holds",
    .usage = "PACKAGE|BACKUP [--json]",
    .description = "Reads the package's trailer, its section table and every section it can\n"
                   "parse (device profiles, sounds, regions and countries); touches no device.\n"
                   "A backup (tarnlo-cli backup) shows whose device it is, when it was taken,\n"
                   "before which package, and its regions with their lengths and SHA-256.",
    .options = {{"json", 0, "", "print the report as JSON"}},
    .minPositionals = 1,
    .maxPositionals = 1,
    .exitCodes = {{kExitOk, "the report was printed"},
                  {kExitUsage,
                   "unusable arguments, a path that is no readable file, not a package,\n"
                   "     a package that does not load (the report names the locator), or a\n"
                   "     backup that fails a check (cut short, altered, out of bounds)"}},
    .run = &runInspect,
}};

}  // namespace
