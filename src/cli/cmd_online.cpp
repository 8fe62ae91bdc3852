// tarnlo-cli online: the version query, printing what control 100 shows.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/brand.h"
#include "app/version_query.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "tarnlo_settings.h"
#include "zef_common/str.h"

namespace {

using namespace zef::cli;

int runOnline(const Args& args) {
  bool missing = false;
  const std::string* indexUrl = optionValue(args, "--index-url", &missing);
  if (missing || !positionals(args, {"--index-url"}).empty()) {
    std::fprintf(stderr, "usage: tarnlo-cli online [--index-url URL] [--json]\n");
    return kExitUsage;
  }
  if (indexUrl) ZEF_Brand_setIndexUrlOverride(*indexUrl);
  const auto url = ZEF_Brand_indexUrl();
  if (!url || url->empty()) {
    std::fprintf(stderr, "tarnlo-cli: brand %.*s has no update-index URL\n",
                 static_cast<int>(zef_settings::kBrandCode.size()),
                 zef_settings::kBrandCode.data());
    return kExitFailure;
  }

  ZEF_ConsoleWindow window(stdout, ZEF_ConsoleWindow::stdoutIsTerminal());
  ZEF_OnlineState online;
  ZEF_VersionQuery_run(&window, &online);
  const std::string text = ZEF_Str_toNarrow(window.text(ZEF_ID_ONLINE_VERSION));
  const bool found = online.version() > 0;

  if (hasFlag(args, "--json")) {
    // Fields in this order, with the blanks a reader of the output expects.
    // The URL is the server's 8-bit text: bytes that are not UTF-8 are
    // replaced rather than ending the program.
    const auto quoted = [](const std::string& s) {
      return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::printf("{\"version\": %d, \"packageUrl\": %s, \"text\": %s}\n", online.version(),
                quoted(online.packageUrl()).c_str(), quoted(text).c_str());
  } else {
    std::printf("%s\n", text.c_str());
  }
  return found ? kExitOk : kExitFailure;
}

const Registration reg{{"online", "online [--index-url URL] [--json]", &runOnline}};

}  // namespace
