#include <cstdlib>
#include <system_error>

#include "zef_common/data_home.h"
#include "zef_common/launcher.h"

std::optional<std::filesystem::path> ZEF_Path_findExecutable(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    std::error_code ec;
    const auto status = std::filesystem::status(candidate, ec);
    using std::filesystem::perms;
    if (!ec && std::filesystem::is_regular_file(status) &&
        (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
            perms::none) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ZEF_Launcher_wine() { return ZEF_Path_findExecutable("wine"); }

std::filesystem::path ZEF_Wine_defaultPrefix() {
  const std::filesystem::path data = ZEF_Path_dataHome();
  return data.empty() ? data : data / "wine";
}
