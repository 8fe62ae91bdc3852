// Windows keeps a program's own data, state and cache in one folder of the
// user's local application data, %LOCALAPPDATA%\Tarnlo: the folders in it
// (tools, backups, packages) do not meet.
#include <stdlib.h>

#include "zef_common/data_home.h"

namespace {

std::filesystem::path localFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') return {};
  const std::filesystem::path folder(local);
  // A relative value would move with the current folder.
  if (!folder.is_absolute()) return {};
  return folder / L"Tarnlo";
}

}  // namespace

std::filesystem::path ZEF_Path_dataHome() { return localFolder(); }

std::filesystem::path ZEF_Path_stateHome() { return localFolder(); }

std::filesystem::path ZEF_Path_cacheHome() { return localFolder(); }
