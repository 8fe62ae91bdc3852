// tarnlo-cli tools: the vendor tools the program runs (the dashcam download
// tool and the Jieli flash tool with its loader), where each would come from
// (the user's own folder, a copy downloaded before, or a download) and
// whether it would run. It looks only: nothing is fetched, copied or started.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "hosts/system_backends.h"
#include "machine/ait/ait_bundle.h"
#include "machine/ait/ait_tool.h"
#include "machine/disk/jieli_driver.h"
#include "machine/disk/jieli_tool_files.h"
#include "tarnlo_settings.h"
#include "zef_common/file_ops.h"
#include "zef_common/launcher.h"
#include "zef_common/path_text.h"
#include "zef_common/sha256.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace zef::cli;
namespace fs = std::filesystem;

// Whether a tool from that place would run.
constexpr const char* kAlways = "always";  // the user's own
// For a tool that cannot be judged yet: it is still to be downloaded, or still packed in an
// archive.
constexpr const char* kIfDigestMatches = "if its SHA-256 matches";
constexpr const char* kYes = "yes";  // a copy that matches the pinned digest
// Given when no digest is pinned, and for an unpacked Jieli file whose digest differs.
constexpr const char* kNever = "never";

Json pathOrNull(const fs::path& path) {
  return path.empty() ? Json(nullptr) : Json(ZEF_Path_toUtf8(path));
}

Json dashcamTool() {
  const fs::path user = ZEF_Ait_userBundleFolder();
  const fs::path installed = ZEF_Ait_installedBundle();
  const std::string digest = ZEF_Ait_pinnedDigest();
  Json j;
  j["userFolder"] = pathOrNull(user);
  if (!installed.empty()) {
    j["source"] = "user";
    j["path"] = ZEF_Path_toUtf8(installed);
    j["runs"] = kAlways;
  } else {
    // The URL is the one the matched profile of a package names.
    j["source"] = "download";
    j["path"] = nullptr;
    j["runs"] = digest.empty() ? kNever : kIfDigestMatches;
  }
  j["digest"] = digest;
  j["runsUnder"] = ZEF_Host_toolsRunUnderWine() ? "wine" : "windows";
  if (ZEF_Host_toolsRunUnderWine()) {
    const fs::path prefix = ZEF_Wine_defaultPrefix();
    j["winePrefix"] = pathOrNull(prefix);
    j["winePrefixReady"] = ZEF_Wine_prefixReady(prefix);
    j["windowHelper"] = pathOrNull(ZEF_Host_toolWindowHelper());
  }
  return j;
}

Json jieliFile(std::string_view name, const fs::path& user, const fs::path& folder,
               const fs::path& archive, std::string_view digest) {
  Json j;
  j["name"] = std::string(name);
  if (!user.empty() && ZEF_File_exists(user / name) == 1) {
    j["source"] = "user";
    j["path"] = ZEF_Path_toUtf8(user / name);
    j["runs"] = kAlways;
  } else if (ZEF_File_exists(folder / name) == 1) {
    j["source"] = "downloaded";
    j["path"] = ZEF_Path_toUtf8(folder / name);
    j["runs"] = !digest.empty() && ZEF_Sha256_fileMatches(folder / name, digest) ? kYes : kNever;
  } else if (ZEF_File_exists(archive) == 1) {
    // Each run unpacks its own copy from the archive downloaded before.
    j["source"] = "downloaded";
    j["path"] = ZEF_Path_toUtf8(archive);
    j["runs"] = digest.empty() ? kNever : kIfDigestMatches;
  } else {
    j["source"] = "download";
    j["path"] = nullptr;
    j["runs"] = digest.empty() ? kNever : kIfDigestMatches;
  }
  j["digest"] = std::string(digest);
  return j;
}

Json jieliTool() {
  const fs::path user = ZEF_Jieli_userToolFolder();
  const fs::path folder = ZEF_Jieli_toolFolderFor({});
  const fs::path archive = ZEF_Jieli_archiveFor({});
  Json j;
  j["userFolder"] = pathOrNull(user);
  j["url"] = std::string(zef_settings::kJieliToolUrl);
  j["files"] = Json::array(
      {jieliFile(kZEF_JieliToolFile, user, folder, archive, zef_settings::kJieliToolSha256),
       jieliFile(kZEF_JieliLoaderFile, user, folder, archive, zef_settings::kJieliLoaderSha256)});
  j["runsUnder"] = ZEF_Host_toolsRunUnderWine() ? "wine" : "windows";
  // Run through Wine, it shares the dashcam tool's prefix.
  if (ZEF_Host_toolsRunUnderWine()) j["winePrefix"] = pathOrNull(ZEF_Wine_defaultPrefix());
  return j;
}

// For values that are a string or null; get would throw on another type, such as the boolean
// "winePrefixReady".
std::string text(const Json& j) { return j.is_null() ? "(none)" : j.get<std::string>(); }

// Takes the dashcam object or one entry of the Jieli files: both carry the "source", "path",
// "runs" and "digest" keys read here.
void printFile(const char* label, const Json& f, const std::string& url) {
  const std::string source = f["source"].get<std::string>();
  const std::string runs = f["runs"].get<std::string>();
  if (source == "user") {
    printResult("  %-17s %s (the user's own: used as it is)\n", label, text(f["path"]).c_str());
  } else if (source == "downloaded") {
    // "runs" is a std::string, so these comparisons are by content and not by the address of the
    // constants.
    printResult("  %-17s %s (downloaded before; %s)\n", label, text(f["path"]).c_str(),
                runs == kYes               ? "it matches the pinned digest"
                : runs == kIfDigestMatches ? "it runs if it matches the pinned digest"
                                           : "it does not run: no matching digest");
  } else {
    // The joined text is a temporary that lives until the whole call is done, so its c_str() stays
    // valid while it is printed. The digest line below relies on the same rule.
    printResult("  %-17s not there: %s\n", label,
                (url.empty() ? "downloaded when needed" : "downloaded from " + url).c_str());
  }
  // The digest has no say over the user's own file, so the line is left out for it.
  if (source != "user") {
    const std::string digest = f["digest"].get<std::string>();
    printResult("  %-17s %s\n", "",
                digest.empty() ? "no digest is pinned in this build: nothing downloaded runs"
                               : ("a download runs only with SHA-256 " + digest).c_str());
  }
}

int runTools(const Invocation& in) {
  Json j;
  j["dashcam"] = dashcamTool();
  j["jieli"] = jieliTool();
  if (in.has("json")) {
    printResult("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  const Json& d = j["dashcam"];
  printResult("dashcam download tool (%s and its bundle)\n",
              std::string(kZEF_AitToolProgram).c_str());
  printResult("  %-17s %s\n", "your folder", text(d["userFolder"]).c_str());
  printFile(std::string(kZEF_AitToolProgram).c_str(), d, "the bundle URL of the package's profile");
  if (d.contains("winePrefix")) {
    printResult("  %-17s %s (%s)\n", "wine prefix", text(d["winePrefix"]).c_str(),
                d["winePrefixReady"].get<bool>()
                    ? "made"
                    : "not made yet: the first start takes some seconds");
    printResult("  %-17s %s\n", "window helper",
                d["windowHelper"].is_null() ? "not found (tarnlo-toolwin.exe)"
                                            : text(d["windowHelper"]).c_str());
  } else {
    printResult("  %-17s %s\n", "runs", "natively, started elevated; its window driven from here");
  }
  const Json& t = j["jieli"];
  printResult("jieli flash tool\n");
  printResult("  %-17s %s\n", "your folder", text(t["userFolder"]).c_str());
  for (const Json& f : t["files"]) {
    printFile(f["name"].get<std::string>().c_str(), f, t["url"].get<std::string>());
  }
  if (t.contains("winePrefix")) {
    printResult("  %-17s %s (the dashcam tool's)\n", "wine prefix", text(t["winePrefix"]).c_str());
  } else {
    printResult("  %-17s %s\n", "runs", "natively, hidden, its output read by this program");
  }
  return kExitOk;
}

const Registration reg{{
    .name = "tools",
    .summary = "list the vendor tools: where each would come from and whether it would run",
    .usage = "[--json]",
    .description =
        "The dashcam download tool and the Jieli flash tool are the chip makers' Windows\n"
        "programs. A tool you put into your folder (shown below; one subfolder a tool:\n"
        "tools/dashcam with the whole bundle, tools/jieli with isd_download.exe and\n"
        "br21loader.bin) is used as it is. A downloaded one runs only when its SHA-256 is\n"
        "the one this build pins. On Linux they run under Wine in the program's own\n"
        "prefix; on Windows natively. This command only looks: nothing is fetched, copied\n"
        "or started.",
    .options = {{"json", 0, "", "print the list as JSON"}},
    .exitCodes = {{kExitOk, "the list was printed"}, {kExitUsage, "unusable arguments"}},
    .run = &runTools,
}};

}  // namespace
