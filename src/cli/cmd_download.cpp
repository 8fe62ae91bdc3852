// tarnlo-cli download: the version query and the package download, printing
// the path of the downloaded package.
#include <cstdio>

#include "app/brand.h"
#include "app/download.h"
#include "app/version_query.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "zef_common/str.h"

namespace {

using namespace zef::cli;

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
    default:
      return "unknown failure";
  }
}

int runDownload(const Args& args) {
  bool missing = false;
  const std::string* indexUrl = optionValue(args, "--index-url", &missing);
  if (missing || !positionals(args, {"--index-url"}).empty()) {
    std::fprintf(stderr, "usage: tarnlo-cli download [--index-url URL]\n");
    return kExitUsage;
  }
  if (indexUrl) ZEF_Brand_setIndexUrlOverride(*indexUrl);

  ZEF_ConsoleWindow window(stdout, ZEF_ConsoleWindow::stdoutIsTerminal());
  ZEF_OnlineState online;
  const auto url = ZEF_Brand_indexUrl();
  if (url && !url->empty()) ZEF_VersionQuery_run(&window, &online);
  if (online.packageUrl().empty()) {
    // What the Update job says when there is neither a file nor a package URL.
    const std::u16string shown = window.text(ZEF_ID_ONLINE_VERSION);
    if (!shown.empty()) std::fprintf(stderr, "%s\n", ZEF_Str_toNarrow(shown).c_str());
    // An error box has only OK.
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, u"Can not Find Update File!", u"Tarnlo",
                            ZEF_MB_ERROR);
    return kExitFailure;
  }

  ZEF_ProgressDisplay display;
  display.window = &window;
  window.attachCounters(&display.counters);
  std::filesystem::path package;
  const int result = ZEF_Download_package(&display, online, &package);
  window.finishProgress();
  if (result != ZEF_DOWNLOAD_OK) {
    std::fprintf(stderr, "tarnlo-cli: download failed (%d: %s)\n", result, describe(result));
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, u"Error! Please update by local file!",
                            u"Tarnlo", ZEF_MB_ERROR);
    return kExitFailure;
  }
  std::printf("%s\n", package.string().c_str());
  return kExitOk;
}

const Registration reg{{"download", "download [--index-url URL]", &runDownload}};

}  // namespace
