// The XDG base folders of the user, each with the program's own folder in it.
#include "zef_common/data_home.h"

#include <cstdlib>

namespace {

// A relative XDG_*_HOME is invalid by its definition and would move with
// the current folder; HOME must be absolute too.
std::filesystem::path xdgFolder(const char* variable, std::string_view underHome) {
  const char* set = std::getenv(variable);
  if (set != nullptr && set[0] == '/') return std::filesystem::path(set) / "tarnlo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / underHome / "tarnlo";
  }
  return {};
}

}  // namespace

std::filesystem::path ZEF_Path_dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path ZEF_Path_stateHome() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path ZEF_Path_cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

