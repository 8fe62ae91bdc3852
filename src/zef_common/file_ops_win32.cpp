#include <windows.h>

#include "zef_common/file_ops.h"

int ZEF_File_exists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return 0;
  }
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(handle);
  return 1;
}

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr DWORD kIsAFolder = 336;

// CopyFileW: std::filesystem's copy over an existing target fails with mingw-w64's runtime.
int ZEF_File_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::error_code* why) {
  const DWORD attributes = GetFileAttributesW(source.c_str());
  DWORD error = ERROR_SUCCESS;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = kIsAFolder;
  } else if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
    error = GetLastError();
  }
  if (why != nullptr) *why = std::error_code(static_cast<int>(error), std::system_category());
  return error == ERROR_SUCCESS ? 1 : 0;
}
