#include "zef_common/data_home.h"

#include <cstdlib>

std::filesystem::path ZEF_Path_dataHome() {
  // A relative XDG_DATA_HOME is invalid by its definition and would move
  // with the current folder.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::filesystem::path(data) / "tarnlo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "tarnlo";
  }
  return {};
}

std::filesystem::path ZEF_Path_userTool(std::string_view tool) {
  const std::filesystem::path home = ZEF_Path_dataHome();
  if (home.empty() || tool.empty()) return {};
  return home / "tools" / tool;
}
