// tarnlo-cli packages: the packages kept from online updates, by version,
// with their checksums; `update --online --package-version N` writes one of
// them without a download.
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "app/package_store.h"
#include "cli/command.h"
#include "cli/output.h"
#include "zef_common/date.h"
#include "zef_common/path_text.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace zef::cli;

// The local date and time a file was last written, "2024-01-02 03:04".
std::string keptText(std::filesystem::file_time_type at) {
  const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
      at - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  if (!ZEF_Date_localTime(t, &local)) return "-";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

int runPackages(const Invocation& in) {
  const std::filesystem::path root = ZEF_PackageStore_root();
  Json list = Json::array();
  for (const ZEF_KeptPackage& p : ZEF_PackageStore_list(root)) {
    list.push_back({{"version", p.version},
                    {"path", ZEF_Path_toUtf8(p.file)},
                    {"size", p.size},
                    {"kept", keptText(p.keptAt)},
                    {"sha256", p.sha256},
                    {"intact", ZEF_KeptPackage_intact(p)}});
  }
  if (in.has("json")) {
    const Json j = {{"folder", root.empty() ? Json(nullptr) : Json(ZEF_Path_toUtf8(root))},
                    {"packages", list}};
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  printResult("folder   %s\n", root.empty() ? "- (neither XDG_CACHE_HOME nor HOME is set)"
                                            : ZEF_Path_toUtf8(root).c_str());
  if (list.empty()) {
    printResult("no package kept yet (each one an online update downloads stays here)\n");
    return kExitOk;
  }
  printResult("%-8s %10s  %-16s  %s\n", "version", "bytes", "kept", "sha256");
  for (const Json& p : list) {
    printResult("%-8d %10llu  %-16s  %s%s\n", p["version"].get<int>(),
                static_cast<unsigned long long>(p["size"].get<std::uint64_t>()),
                p["kept"].get<std::string>().c_str(), p["sha256"].get<std::string>().c_str(),
                p["intact"].get<bool>() ? "" : "  (altered since: not used)");
  }
  return kExitOk;
}

const Registration reg{{
    .name = "packages",
    .summary = "list the packages kept from online updates, by version",
    .usage = "[--json]",
    .description =
        "Each package an online update downloads stays in the cache folder under its\n"
        "version, with its SHA-256 beside it (VERSION.kpx and VERSION.kpx.sha256, which\n"
        "sha256sum -c reads); the newest three are kept, within a size bound.\n"
        "`tarnlo-cli update --online --package-version N` writes one of them without a\n"
        "download, as long as it still matches its checksum. Touches no device.",
    .options = {{"json", 0, "", "print the list as JSON"}},
    .exitCodes = {{kExitOk, "the list was printed"}, {kExitUsage, "unusable arguments"}},
    .run = &runPackages,
}};

}  // namespace
