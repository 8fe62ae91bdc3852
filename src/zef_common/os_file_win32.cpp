#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "zef_common/input_file.h"
#include "zef_common/nolink_file.h"
#include "zef_common/os_file.h"
#include "zef_common/wide_text.h"

namespace {

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
std::intptr_t nativeOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

// A part of the path before the name is a file: the nearest thing that exists above it.
bool anAncestorIsAFile(const std::filesystem::path& path) {
  for (std::filesystem::path p = path.parent_path(); !p.empty() && p != p.parent_path();
       p = p.parent_path()) {
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return false;
}

// A name in the pipe namespace ("\\.\pipe\..."): a pipe whose instances are all taken, or
// that gives no access, is still a pipe.
bool namesAPipe(const std::filesystem::path& path) {
  std::wstring text = path.native();
  for (wchar_t& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  return text.rfind(L"\\\\.\\pipe\\", 0) == 0 || text.rfind(L"\\\\?\\pipe\\", 0) == 0;
}

ZEF_InputProblem inputProblemOf(DWORD error, const std::filesystem::path& path,
                                std::string* detail) {
  if (namesAPipe(path)) return ZEF_InputProblem::fifo;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return anAncestorIsAFile(path) ? ZEF_InputProblem::notAFolder : ZEF_InputProblem::missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ZEF_InputProblem::noPermission;
    default:
      if (detail) *detail = ZEF_Wide_errorText(error);
      return ZEF_InputProblem::other;
  }
}

ZEF_InputProblem inputProblemOfType(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return ZEF_InputProblem::none;
    case FILE_TYPE_PIPE:
      return ZEF_InputProblem::fifo;
    case FILE_TYPE_CHAR:
      return ZEF_InputProblem::device;
    default:
      return ZEF_InputProblem::other;
  }
}

}  // namespace

std::int64_t ZEF_OsFile::read(void* buffer, std::size_t length) {
  if (!isOpen()) return -1;
  DWORD n = 0;
  if (!ReadFile(handleOf(handle_), buffer, static_cast<DWORD>(std::min(length, kMostAtOnce)), &n,
                nullptr)) {
    // The writer of a pipe closed its end: the end of what it sends.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return n;
}

bool ZEF_OsFile::writeAll(const void* data, std::size_t length) {
  noRoom_ = false;
  if (!isOpen()) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    DWORD n = 0;
    if (!WriteFile(handleOf(handle_), bytes, static_cast<DWORD>(std::min(length, kMostAtOnce)), &n,
                   nullptr)) {
      const DWORD error = GetLastError();
      noRoom_ = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
      return false;
    }
    if (n == 0) {
      noRoom_ = true;
      return false;
    }
    bytes += n;
    length -= n;
  }
  return true;
}

bool ZEF_OsFile::seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return isOpen() && SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN);
}

std::optional<std::uint64_t> ZEF_OsFile::position() const {
  LARGE_INTEGER zero{};
  LARGE_INTEGER here{};
  if (!isOpen() || !SetFilePointerEx(handleOf(handle_), zero, &here, FILE_CURRENT)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(here.QuadPart);
}

std::optional<std::uint64_t> ZEF_OsFile::size() const {
  LARGE_INTEGER bytes{};
  if (!isOpen() || !GetFileSizeEx(handleOf(handle_), &bytes) || bytes.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(bytes.QuadPart);
}

bool ZEF_OsFile::truncate() { return seek(0) && SetEndOfFile(handleOf(handle_)); }

// Windows lets a program write through but not drop a file's cached pages: the flush is all
// there is.
bool ZEF_OsFile::syncAndDropCache() { return isOpen() && FlushFileBuffers(handleOf(handle_)); }

bool ZEF_OsFile::close() {
  if (!isOpen()) return false;
  return CloseHandle(handleOf(std::exchange(handle_, kClosed)));
}

// The attributes first, so that a folder is told apart without opening it; then the type of
// what opened, so that a pipe ("\\.\pipe\...") or a device ("NUL", "COM1") is refused. Opening
// either never waits.
ZEF_OsFile ZEF_OsFile_openInput(const std::filesystem::path& path, ZEF_InputProblem* problem,
                                std::string* detail) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *problem = ZEF_InputProblem::folder;
    return {};
  }
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *problem = inputProblemOf(GetLastError(), path, detail);
    return {};
  }
  ZEF_OsFile file(nativeOf(handle));
  *problem = inputProblemOfType(handle);
  if (*problem != ZEF_InputProblem::none) return {};
  return file;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link (or junction) itself, never what it names; with
// OPEN_ALWAYS a new name is made, an existing one is opened as it is and looked at before it is
// emptied, so nothing can be swapped in between the look and the write.
ZEF_OsFile ZEF_OsFile_openNoLink(const std::filesystem::path& path, bool create,
                                 ZEF_NoLinkError* why) {
  auto fail = [why](ZEF_NoLinkError error) {
    if (why) *why = error;
    return ZEF_OsFile();
  };
  const HANDLE handle = CreateFileW(
      path.c_str(), create ? GENERIC_WRITE : GENERIC_READ, kShareAll, nullptr,
      create ? OPEN_ALWAYS : OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return fail(ZEF_NoLinkError::missing);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(ZEF_NoLinkError::link);
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ZEF_NoLinkError::notRegular);
    }
    return fail(ZEF_NoLinkError::failed);
  }
  ZEF_OsFile file(nativeOf(handle));
  if (GetFileType(handle) != FILE_TYPE_DISK) return fail(ZEF_NoLinkError::notRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return fail(ZEF_NoLinkError::failed);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(ZEF_NoLinkError::link);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ZEF_NoLinkError::notRegular);
  if (create && !SetEndOfFile(handle)) return fail(ZEF_NoLinkError::failed);
  if (why) *why = ZEF_NoLinkError::none;
  return file;
}

bool ZEF_NoLink_isLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
