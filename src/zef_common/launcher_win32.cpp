#include <system_error>

#include "zef_common/env.h"
#include "zef_common/launcher.h"
#include "zef_common/path_text.h"

// PATH's folders are separated by ";" here, and a program's name may leave off its ".exe".
std::optional<std::filesystem::path> ZEF_Path_findExecutable(std::string_view name) {
  const std::optional<std::string> path = ZEF_Env_get("PATH");
  if (!path || name.empty()) return std::nullopt;
  std::string_view rest = *path;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view dir = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (dir.empty()) continue;
    const std::filesystem::path base = ZEF_Path_fromUtf8(dir) / ZEF_Path_fromUtf8(name);
    for (std::filesystem::path candidate : {base, std::filesystem::path(base) += ".exe"}) {
      std::error_code ec;
      if (candidate.is_absolute() && std::filesystem::is_regular_file(candidate, ec)) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ZEF_Launcher_wine() { return std::nullopt; }

// Windows runs the tools itself: no Wine, no prefix.
std::filesystem::path ZEF_Wine_defaultPrefix() { return {}; }
