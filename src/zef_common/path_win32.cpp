#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "zef_common/dir.h"
#include "zef_common/env.h"
#include "zef_common/path.h"
#include "zef_common/path_system.h"
#include "zef_common/path_text.h"

namespace {

bool isRealFolder(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::filesystem::path ZEF_Path_exeFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

long ZEF_System_processId() { return static_cast<long>(GetCurrentProcessId()); }

std::filesystem::path ZEF_System_tmpdir() {
  const std::optional<std::string> tmpdir = ZEF_Env_getNonEmpty("TMPDIR");
  if (!tmpdir) return {};
  const std::filesystem::path folder = ZEF_Path_fromUtf8(*tmpdir);
  return folder.is_absolute() ? folder : std::filesystem::path();
}

// GetTempPathW: TMP, TEMP or the user's profile, the user's own folder.
std::filesystem::path ZEF_System_tempBase() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return {};
  return std::filesystem::path(std::wstring(buffer, n)).lexically_normal();
}

std::filesystem::path ZEF_System_privateTempName() { return "tarnlo"; }

// The user's temporary folder is closed to other users already; what is checked is that the
// name holds a folder and not a junction or link planted to lead elsewhere.
bool ZEF_System_isPrivateFolder(const std::filesystem::path& folder) {
  return isRealFolder(folder);
}

std::filesystem::path ZEF_System_makeUniqueFolder(const std::filesystem::path& base,
                                                  std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
    const std::filesystem::path folder = base / ZEF_Path_fromUtf8(name);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// A handle that shares nothing: while it is open no other process can open the mark, and the
// system closes it however the process ends. Made under its own name at once, so it is never
// there unheld.
ZEF_OsFile ZEF_System_markAlive(const std::filesystem::path& folder) {
  const HANDLE mark = CreateFileW((folder / ".alive").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return {};
  return ZEF_OsFile(reinterpret_cast<std::intptr_t>(mark));
}

void ZEF_System_removeIfLeftover(const std::filesystem::path& folder) {
  if (!isRealFolder(folder)) return;
  // Taken alone and removed on its close: the process that held it is gone.
  const HANDLE mark =
      CreateFileW((folder / ".alive").c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return;  // held (sharing violation), or no mark
  CloseHandle(mark);
  ZEF_Dir_deleteTree(folder);
}
