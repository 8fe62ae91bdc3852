// tarnlo-cli download: the version query and the package download, printing
// the path of the downloaded package.
#include <filesystem>
#include <system_error>

#include "app/brand.h"
#include "app/download.h"
#include "app/version_query.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/url_argument.h"
#include "zef_common/file_ops.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"

namespace {

using namespace zef::cli;

// Turns a ZEF_Download_package result into the phrase runDownload puts in its failure line. A code
// without a case gets "unknown failure", and the number printed beside it still tells which one it
// was. A new result code needs its case here.
const char* describe(int result) {
  switch (result) {
    case ZEF_DOWNLOAD_CREATE_FAILED:
      return "the download file could not be created";
    case ZEF_DOWNLOAD_HTTP_FAILED:
      return "the HTTP download failed";
    case ZEF_DOWNLOAD_PACKAGE_FAILED:
      return "tmp.kpx could not be created";
    case ZEF_DOWNLOAD_EXTRACT_FAILED:
      return "no package could be taken out of the archive";
    case ZEF_DOWNLOAD_DIGEST_MISMATCH:
      return "the download does not match the index's sha256";
    default:
      return "unknown failure";
  }
}

int runDownload(const Invocation& in) {
  if (const std::string* indexUrl = in.value("index-url")) {
    if (const std::string why = unusableUrl(*indexUrl); !why.empty()) return in.usageError(why);
    ZEF_Brand_setIndexUrlOverride(*indexUrl);
  }
  const std::string* output = in.value("output");
  if (output != nullptr && output->empty()) return in.usageError("-o needs a file name");

  const auto window = ZEF_ConsoleWindow::forCommand();
  ZEF_OnlineState online;
  const auto url = ZEF_Brand_indexUrl();
  if (url && !url->empty()) ZEF_VersionQuery_run(window.get(), &online);
  if (online.packageUrl().empty()) {
    // What the Update job says when there is neither a file nor a package URL.
    const std::u16string shown = window->text(ZEF_ID_ONLINE_VERSION);
    if (!shown.empty()) printNote("%s\n", ZEF_Str_toNarrow(shown).c_str());
    // An error box has only OK.
    (void)window->messageBox(ZEF_BoxOwner::mainWindow, u"Can not Find Update File!", u"Tarnlo",
                             ZEF_MB_ERROR);
    if (!url || url->empty()) {
      printReason("download", "this build's brand has no update index: give --index-url");
    } else if (online.version() <= 0) {
      printReason("download", "the update index " + *url + " " + online.failure());
    } else {
      printReason("download", "the update index " + *url + " names no package URL");
    }
    return kExitFailure;
  }

  ZEF_ProgressDisplay display;
  display.window = window.get();
  window->attachCounters(&display.counters);
  std::filesystem::path package;
  ZEF_HttpFailure failure;
  const int result = ZEF_Download_package(&display, online, &package, &failure);
  window->finishProgress();
  if (result != ZEF_DOWNLOAD_OK) {
    (void)window->messageBox(ZEF_BoxOwner::mainWindow, ZEF_Download_failureText(result), u"Tarnlo",
                             ZEF_MB_ERROR);
    const std::string why =
        result == ZEF_DOWNLOAD_HTTP_FAILED ? ZEF_HttpFailure_reason(failure) : describe(result);
    return in.fail(kExitFailure, "download of " + online.packageUrl() + " failed (" +
                                     std::to_string(result) + ": " + why + ")");
  }
  if (output != nullptr) {
    std::error_code ec;
    if (!ZEF_File_copy(package, ZEF_Path_fromUtf8(*output), &ec))
      return in.fail(kExitFailure, "cannot write " + *output + ": " + ec.message());
    package = ZEF_Path_fromUtf8(*output);
  } else {
    // This run's folder goes when the program ends: the package moves where it stays.
    const std::filesystem::path kept = ZEF_Download_keep(package);
    if (kept.empty())
      return in.fail(kExitFailure,
                     "the package cannot be kept in " + ZEF_Path_toUtf8(ZEF_Path_temp("kpx")));
    package = kept;
  }
  printResult("%s\n", ZEF_Path_toUtf8(package).c_str());
  return kExitOk;
}

// Constructed during static initialization, as a namespace-scope object; .run is what ties the
// command to runDownload. Designated initializers must keep the order in which the members are
// declared.
const Registration reg{{
    .name = "download",
    .summary = "download the newest package the update index names",
    .usage = "[--index-url URL] [-o FILE]",
    .description = "Reads the update index, downloads its package into $TMPDIR/kpx (taking the\n"
                   "package out of a .zip) and prints only the path of the package.",
    .options = {{"index-url", 0, "URL", "the update index to read instead of the brand's"},
                {"output", 'o', "FILE", "copy the package to FILE and print that path"}},
    .exitCodes = {{kExitOk, "the package was downloaded; its path is printed"},
                  {kExitFailure, "no index, no package URL, or the download failed"},
                  {kExitUsage, "unusable arguments"}},
    .sections = {kIndexHelp, kEnvironmentHelp},
    .run = &runDownload,
}};

}  // namespace
