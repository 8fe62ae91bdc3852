/*
 * Builds the command and the environment entries for starting a tool, directly or through a
 * launcher such as Wine.
 */
#include "zef_common/launcher.h"

#include <cstdlib>
#include <system_error>

#include "zef_common/data_home.h"
#include "zef_common/path_text.h"

namespace {

bool setInEnvironment(const char* name) {
  // A variable set to nothing counts as unset, so an empty WINEDEBUG still gets the default below.
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

ZEF_LaunchCommand ZEF_Launcher_command(const std::filesystem::path& tool,
                                       std::vector<std::string> args,
                                       std::initializer_list<std::filesystem::path> launchers) {
  std::filesystem::path launcher;
  for (const std::filesystem::path& candidate : launchers) {
    if (!candidate.empty()) {
      launcher = candidate;
      break;
    }
  }
  if (launcher.empty() && tool.extension() == ".exe") {
    // Without Wine the launcher stays empty and the tool is started by itself.
    launcher = ZEF_Launcher_wine().value_or(std::filesystem::path());
  }
  if (launcher.empty()) return {tool, std::move(args)};
  // Tool "t.exe" with argument "a" and launcher "wine" becomes program "wine" with arguments
  // "t.exe", "a".
  args.insert(args.begin(), ZEF_Path_toUtf8(tool));
  return {launcher, std::move(args)};
}

bool ZEF_Wine_prefixReady(const std::filesystem::path& prefix) {
  // Taking the error code makes a failed lookup count as not ready instead of throwing.
  std::error_code error;
  // Wine writes its update stamp once the prefix is set up; the registry files may come only
  // when its server next saves them.
  return !prefix.empty() && std::filesystem::is_regular_file(prefix / ".update-timestamp", error);
}

std::vector<std::string> ZEF_Wine_environment(const std::filesystem::path& prefix,
                                              bool firstStart) {
  std::vector<std::string> env = {"WINEPREFIX=" + ZEF_Path_toUtf8(prefix)};
  if (!setInEnvironment("WINEDEBUG")) env.push_back("WINEDEBUG=-all");
  if (firstStart && !setInEnvironment("WINEDLLOVERRIDES")) {
    // Nothing after the equals sign tells Wine to load neither a native nor a builtin version of
    // that DLL.
    env.push_back("WINEDLLOVERRIDES=mscoree=;mshtml=");
  }
  return env;
}
