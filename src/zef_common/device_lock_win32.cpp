#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "zef_common/device_lock.h"
#include "zef_common/device_lock_system.h"
#include "zef_common/path.h"
#include "zef_common/path_system.h"
#include "zef_common/path_text.h"
#include "zef_common/wide_text.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The locked byte lies far past the end of any lock file or image, so that the lock, which
// Windows enforces on every read and write of its range, never stands in a reader's way (the
// holder's process id at the start of a lock file stays readable).
constexpr DWORD kLockOffsetHigh = 0x100;  // 2^40

bool refuse(ZEF_DeviceLockRefusal* why, bool busy, long holder, std::string text) {
  if (why) *why = ZEF_DeviceLockRefusal{busy, holder, std::move(text)};
  return false;
}

std::string cannotLock(const std::filesystem::path& what, DWORD error) {
  return "the device cannot be locked (" + ZEF_Path_toUtf8(what) + ": " +
         ZEF_Wide_errorText(error) + ")";
}

HANDLE handleOf(const ZEF_OsFile& file) { return reinterpret_cast<HANDLE>(file.native()); }

// The process id a lock file's holder wrote at its start; 0 when there is none.
long writtenHolder(const ZEF_OsFile& file) {
  char text[32] = {};
  OVERLAPPED at{};
  DWORD n = 0;
  if (!ReadFile(handleOf(file), text, sizeof text - 1, &n, &at) || n == 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

// An exclusive lock without waiting. False with the refusal filled in when another process
// holds it (its process id read from the file when `readPid`).
bool lockExclusive(const ZEF_OsFile& file, const std::filesystem::path& what, bool readPid,
                   ZEF_DeviceLockRefusal* why) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    const long holder = readPid ? writtenHolder(file) : 0;
    return refuse(why, true, holder, ZEF_DeviceLock_busyText(holder));
  }
  return refuse(why, false, 0, cannotLock(what, error));
}

ZEF_OsFile openShared(const std::filesystem::path& path, DWORD access, DWORD disposition,
                      DWORD flags) {
  const HANDLE handle =
      CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return ZEF_OsFile(reinterpret_cast<std::intptr_t>(handle));
}

// Both handles are on one file (its volume and index), so a name names the file a handle holds.
bool sameFile(const ZEF_OsFile& a, const ZEF_OsFile& b) {
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  return GetFileInformationByHandle(handleOf(a), &x) &&
         GetFileInformationByHandle(handleOf(b), &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// `path` still names the file `held` has open. A file whose holder removed it as it let go
// refuses every open until its last handle closes, so a lock taken on it fails this too.
bool namesFile(const std::filesystem::path& path, const ZEF_OsFile& held) {
  const ZEF_OsFile named =
      openShared(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  return named.isOpen() && sameFile(named, held);
}

// A holder removes its lock file as it lets go: a lock taken on the file it removed is no lock,
// so the file is opened again, a few times (each round needs another holder to come and go in
// between). The removed file refuses opens (access denied) until its last handle closes, which
// the other holder does right after: that is waited out briefly too.
constexpr int kLockRounds = 8;
constexpr DWORD kRemovedFilePauseMs = 5;

// A lock file of the lock folder, locked, with this process's id written for the next one to
// name; added to `into`.
bool lockFileOf(const std::filesystem::path& file, ZEF_DeviceLockRefusal* why,
                std::vector<ZEF_OsFile>* into) {
  for (int round = 0;; ++round) {
    ZEF_OsFile handle = openShared(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!handle.isOpen()) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED && round < kLockRounds) {
        Sleep(kRemovedFilePauseMs);
        continue;
      }
      return refuse(why, false, 0, cannotLock(file, error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(handle), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return refuse(why, false, 0, cannotLock(file, ERROR_CANT_ACCESS_FILE));
    }
    if (!lockExclusive(handle, file, true, why)) return false;
    if (!namesFile(file, handle)) {
      if (round == kLockRounds) return refuse(why, true, 0, ZEF_DeviceLock_busyText(0));
      continue;
    }
    const std::string pid = std::to_string(ZEF_System_processId()) + "\n";
    if (handle.truncate()) (void)handle.writeAll(pid.data(), pid.size());
    into->push_back(std::move(handle));
    return true;
  }
}

// A name in the system's device namespace ("\\?\hid#vid_0416&pid_b500#…#{…}", "\\.\E:"): the
// name of a device, not of a file in a folder. Windows answers no file query on most of them
// (a HID interface among them), and every program that reaches the device spells it alike, up
// to case.
bool isDeviceName(const std::wstring& text) {
  const bool prefixed = text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\");
  return prefixed && text.size() > 4 && text.find_first_of(L"\\/", 4) == std::wstring::npos;
}

// The lock file of a node is named after it as a drive's is, with "node-" for "drive-"; a
// device name in lower case (the system's names are case-blind).
std::filesystem::path nodeFile(const std::filesystem::path& node) {
  if (!isDeviceName(node.native())) {
    return ZEF_DeviceLock_fileNamed("node", ZEF_DeviceLock_rootKey(node));
  }
  std::wstring text = node.native();
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return ZEF_DeviceLock_fileNamed("node", ZEF_Wide_toUtf8(text));
}

}  // namespace

// Windows has no lock on a device node: a node is locked through a lock file named after it,
// and a node that is a file (a simulator's image) through a lock on the file too, so two
// programs whose lock folders differ still meet there. A device name (a HID interface) has
// its lock file alone: there is nothing else every Tarnlo could lock without opening the
// device.
ZEF_DeviceLock ZEF_DeviceLock_onNode(const std::filesystem::path& node,
                                     ZEF_DeviceLockRefusal* why) {
  ZEF_DeviceLock lock;
  const bool deviceName = isDeviceName(node.native());
  const DWORD attributes = deviceName ? 0 : GetFileAttributesW(node.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    refuse(why, false, 0, cannotLock(node, GetLastError()));
    return lock;
  }
  const std::filesystem::path file = nodeFile(node);
  if (file.empty()) {
    refuse(why, false, 0, "the device cannot be locked: " + ZEF_Path_tempProblem());
    return lock;
  }
  std::vector<ZEF_OsFile> held;
  if (!lockFileOf(file, why, &held)) return lock;
  if (!deviceName && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ZEF_OsFile image = openShared(node, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!image.isOpen()) {
      refuse(why, false, 0, cannotLock(node, GetLastError()));
      ZEF_DeviceLock_removeFile(file, held.front());
      return lock;
    }
    if (GetFileType(handleOf(image)) == FILE_TYPE_DISK) {
      if (!lockExclusive(image, node, false, why)) {
        // The lock file was this one's: it goes as this refused lock goes.
        ZEF_DeviceLock_removeFile(file, held.front());
        return lock;
      }
      held.push_back(std::move(image));
    }
  }
  lock.files_ = std::move(held);
  lock.file_ = file;
  return lock;
}

// The root folder is held open for adding files, sharing reading and deleting but not that:
// another Tarnlo's open of it for the same conflicts, whichever lock folder it uses, while
// programs that list the drive or write files on it ask no such access of the folder itself.
ZEF_DeviceLock ZEF_DeviceLock_onDrive(const std::filesystem::path& root,
                                      ZEF_DeviceLockRefusal* why) {
  ZEF_DeviceLock lock;
  const std::filesystem::path file = ZEF_DeviceLock_driveFile(root);
  if (file.empty()) {
    refuse(why, false, 0, "the device cannot be locked: " + ZEF_Path_tempProblem());
    return lock;
  }
  std::vector<ZEF_OsFile> held;
  if (!lockFileOf(file, why, &held)) return lock;
  const HANDLE folder = CreateFileW(root.c_str(), FILE_ADD_FILE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      refuse(why, true, 0, ZEF_DeviceLock_busyText(0));
    } else {
      refuse(why, false, 0, cannotLock(root, error));
    }
    // The lock file was locked and named: it goes as this refused lock goes.
    ZEF_DeviceLock_removeFile(file, held.front());
    return lock;
  }
  held.emplace_back(reinterpret_cast<std::intptr_t>(folder));
  lock.files_ = std::move(held);
  lock.file_ = file;
  return lock;
}

// The file is marked for deletion through a handle of its own, opened by name and checked to be
// the held one, so a file someone else put under the name is never touched. Windows deletes it
// when its last handle closes: the held one, which the release closes right after. The held
// handle itself is opened without delete access, so that anyone may read the holder's id.
void ZEF_DeviceLock_removeFile(const std::filesystem::path& file, const ZEF_OsFile& held) {
  if (!held.isOpen()) return;
  const ZEF_OsFile named = openShared(file, DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!named.isOpen() || !sameFile(named, held)) return;
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  (void)SetFileInformationByHandle(handleOf(named), FileDispositionInfo, &dispose, sizeof dispose);
}

std::filesystem::path ZEF_DeviceLock_folder() {
  const std::filesystem::path tmpdir = ZEF_System_tmpdir();
  return ZEF_Path_privateTemp(tmpdir.empty() ? ZEF_System_tempBase() : tmpdir);
}

std::string ZEF_DeviceLock_rootKey(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path where = std::filesystem::absolute(root, ec).lexically_normal();
  std::wstring text = where.native();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  const std::size_t keep = std::max<std::size_t>(where.root_path().native().size(), 1);
  while (text.size() > keep && text.back() == L'\\') text.pop_back();
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return ZEF_Wide_toUtf8(text);
}
