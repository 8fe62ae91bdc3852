// tarnlo-cli online: the version query, printing what control 100 shows.
#include <nlohmann/json.hpp>

#include "app/brand.h"
#include "app/version_query.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/url_argument.h"
#include "tarnlo_settings.h"
#include "zef_common/str.h"

namespace {

using namespace zef::cli;

int runOnline(const Invocation& in) {
  if (const std::string* indexUrl = in.value("index-url")) {
    if (const std::string why = unusableUrl(*indexUrl); !why.empty()) return in.usageError(why);
    ZEF_Brand_setIndexUrlOverride(*indexUrl);
  }
  const auto url = ZEF_Brand_indexUrl();
  if (!url || url->empty()) {
    return in.fail(kExitFailure, "brand " + std::string(zef_settings::kBrandCode) +
                                     " has no update-index URL (give --index-url)");
  }

  const auto window = ZEF_ConsoleWindow::forCommand();
  ZEF_OnlineState online;
  ZEF_VersionQuery_run(window.get(), &online);
  const std::string text = ZEF_Str_toNarrow(window->text(ZEF_ID_ONLINE_VERSION));
  const bool found = online.version() > 0;

  if (in.has("json")) {
    // Fields in this order, with the blanks a reader of the output expects.
    // The URL is the server's 8-bit text: bytes that are not UTF-8 are
    // replaced rather than ending the program.
    const auto quoted = [](const std::string& s) {
      return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    printResult("{\"version\": %d, \"packageUrl\": %s, \"text\": %s}\n", online.version(),
                quoted(online.packageUrl()).c_str(), quoted(text).c_str());
  } else {
    printResult("%s\n", text.c_str());
  }
  if (!found) printReason("online", "the update index " + *url + " " + online.failure());
  return found ? kExitOk : kExitFailure;
}

// The options declared here are the names runOnline looks up with value and has, so a renamed
// option must change in both places.
const Registration reg{{
    .name = "online",
    .summary = "read the update index and print the newest package version",
    .usage = "[--index-url URL] [--json]",
    .description = "Prints what the window's version line shows (\"Internet vesion:N\").",
    .options = {{"index-url", 0, "URL", "the update index to read instead of the brand's"},
                {"json", 0, "", "print version, package URL and text as JSON"}},
    .exitCodes = {{kExitOk, "the index named a version"},
                  {kExitFailure, "the index cannot be read or names no version"},
                  {kExitUsage, "unusable arguments"}},
    .sections = {kIndexHelp, kEnvironmentHelp},
    .run = &runOnline,
}};

}  // namespace
