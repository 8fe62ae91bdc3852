#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "zef_common/positional_file.h"
#include "zef_common/wide_text.h"

namespace {

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

constexpr DWORD kMostAtOnce = DWORD{1} << 30;

// Only a disk file is kept: a pipe or a device ("NUL") at the name is refused, and opening
// either never waits.
ZEF_Result<std::intptr_t> openRegular(const std::filesystem::path& path, DWORD disposition) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return ZEF_Failure{"cannot be opened: " + ZEF_Wide_errorText(GetLastError())};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return ZEF_Failure{"is not a regular file"};
  }
  return reinterpret_cast<std::intptr_t>(handle);
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

ZEF_Result<ZEF_PositionalFile> ZEF_PositionalFile::openExisting(const std::filesystem::path& path) {
  ZEF_Result<std::intptr_t> handle = openRegular(path, OPEN_EXISTING);
  if (!handle) return ZEF_Failure{handle.error()};
  return ZEF_PositionalFile(*handle);
}

// CREATE_NEW also refuses a link at the name, dangling or not.
ZEF_Result<ZEF_PositionalFile> ZEF_PositionalFile::createNew(const std::filesystem::path& path) {
  ZEF_Result<std::intptr_t> handle = openRegular(path, CREATE_NEW);
  if (!handle) return ZEF_Failure{handle.error()};
  return ZEF_PositionalFile(*handle);
}

std::optional<std::uint64_t> ZEF_PositionalFile::size() const {
  LARGE_INTEGER bytes{};
  if (handle_ < 0 || !GetFileSizeEx(handleOf(handle_), &bytes)) return std::nullopt;
  return static_cast<std::uint64_t>(bytes.QuadPart);
}

// Each transfer names its offset; a short one goes on from where it stopped, and one that
// moves nothing (the end of the file, no room) fails.
bool ZEF_PositionalFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (handle_ < 0) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED where = at(offset + done);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, kMostAtOnce));
    if (!ReadFile(handleOf(handle_), out.data() + done, want, &n, &where) || n == 0) return false;
    done += n;
  }
  return true;
}

bool ZEF_PositionalFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (handle_ < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED where = at(offset + done);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, kMostAtOnce));
    if (!WriteFile(handleOf(handle_), data.data() + done, want, &n, &where) || n == 0) return false;
    done += n;
  }
  return true;
}

// Windows' byte-range locks hold up every reader and writer of the range, so
// the lock is one byte past any file (the device lock's byte too, as flock
// is one lock on Linux): advisory, as the header says.
namespace {
constexpr DWORD kAdvisoryLockHigh = 0x100;  // 2^40
}  // namespace

bool ZEF_PositionalFile::lockExclusive() {
  if (handle_ < 0) return false;
  OVERLAPPED at{};
  at.OffsetHigh = kAdvisoryLockHigh;
  return LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

bool ZEF_PositionalFile::unlock() {
  if (handle_ < 0) return false;
  OVERLAPPED at{};
  at.OffsetHigh = kAdvisoryLockHigh;
  return UnlockFileEx(handleOf(handle_), 0, 1, 0, &at) != 0;
}

bool ZEF_PositionalFile::close() {
  if (handle_ < 0) return false;
  return CloseHandle(handleOf(std::exchange(handle_, -1)));
}

ZEF_RenameOutcome ZEF_File_renameNoReplace(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return ZEF_RenameOutcome::done;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? ZEF_RenameOutcome::exists
                                                                     : ZEF_RenameOutcome::failed;
}
