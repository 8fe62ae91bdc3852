#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "zef_common/device_lock.h"
#include "zef_common/device_lock_system.h"
#include "zef_common/path.h"

namespace {

constexpr char kFolderName[] = "tarnlo";

bool refuse(ZEF_DeviceLockRefusal* why, bool busy, long holder, std::string text) {
  if (why) *why = ZEF_DeviceLockRefusal{busy, holder, std::move(text)};
  return false;
}

std::string cannotLock(const std::filesystem::path& what, int error) {
  return "the device cannot be locked (" + what.string() + ": " + std::strerror(error) + ")";
}

// The process that holds a flock on the file behind fd, from the kernel's
// table of locks ("1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF", the
// device as major:minor in hexadecimal); 0 when none is listed.
long flockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream table("/proc/locks");
  const long self = static_cast<long>(::getpid());
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, place;
    long pid = 0;
    words >> number >> kind;
    if (kind == "->") continue;  // a waiter, not the holder
    words >> mode >> access >> pid >> place;
    if (kind == "FLOCK" && place == device && pid != self && pid > 0) return pid;
  }
  return 0;
}

// The process id a lock file's holder wrote into it; 0 when there is none.
long writtenHolder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

// An exclusive flock without waiting. False with the refusal filled in when
// another process holds it.
bool lockExclusive(int fd, const std::filesystem::path& what, bool readPid,
                   ZEF_DeviceLockRefusal* why) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      long holder = flockHolder(fd);
      if (holder == 0 && readPid) holder = writtenHolder(fd);
      return refuse(why, true, holder, ZEF_DeviceLock_busyText(holder));
    }
    return refuse(why, false, 0, cannotLock(what, errno));
  }
  return true;
}

// Whether the path still names the file open on fd (not removed, not
// replaced by another since it was opened).
bool namesFile(const std::filesystem::path& path, int fd) {
  struct stat named {
  }, held{};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool isPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

ZEF_DeviceLock ZEF_DeviceLock_onNode(const std::filesystem::path& node,
                                     ZEF_DeviceLockRefusal* why) {
  ZEF_DeviceLock lock;
  // Read-only and without waiting: the lock needs no more, and the node is
  // not to be disturbed.
  const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refuse(why, false, 0, cannotLock(node, errno));
    return lock;
  }
  ZEF_OsFile file(fd);
  if (!lockExclusive(fd, node, false, why)) return lock;
  lock.files_.push_back(std::move(file));
  return lock;
}

ZEF_DeviceLock ZEF_DeviceLock_onDrive(const std::filesystem::path& root,
                                      ZEF_DeviceLockRefusal* why) {
  ZEF_DeviceLock lock;
  const std::filesystem::path file = ZEF_DeviceLock_driveFile(root);
  if (file.empty()) {
    refuse(why, false, 0, "the device cannot be locked: " + ZEF_Path_tempProblem());
    return lock;
  }
  // A holder removes the file as it lets go: a lock taken on the file it
  // removed is no lock, so the file is opened again (a few times: each round
  // needs another holder to come and go in between).
  ZEF_OsFile lockFile;
  int fileFd = -1;
  for (int attempt = 0;; ++attempt) {
    fileFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fileFd < 0) {
      refuse(why, false, 0, cannotLock(file, errno));
      return lock;
    }
    lockFile = ZEF_OsFile(fileFd);
    if (!lockExclusive(fileFd, file, true, why)) return lock;
    if (namesFile(file, fileFd)) break;
    if (attempt == 8) {
      refuse(why, true, 0, ZEF_DeviceLock_busyText(0));
      return lock;
    }
  }
  // For people and for a holder the kernel's table does not show.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fileFd, 0) == 0) (void)!::pwrite(fileFd, pid.data(), pid.size(), 0);

  const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    refuse(why, false, 0, cannotLock(root, errno));
    return lock;
  }
  ZEF_OsFile rootFile(rootFd);
  if (!lockExclusive(rootFd, root, false, why)) {
    // The file was locked and named: it goes as this refused lock goes.
    ZEF_DeviceLock_removeFile(file, lockFile);
    return lock;
  }
  lock.files_.push_back(std::move(lockFile));
  lock.files_.push_back(std::move(rootFile));
  lock.file_ = file;
  return lock;
}

void ZEF_DeviceLock_removeFile(const std::filesystem::path& file, const ZEF_OsFile& held) {
  if (held.isOpen() && namesFile(file, static_cast<int>(held.native())))
    (void)::unlink(file.c_str());
}

std::filesystem::path ZEF_DeviceLock_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const std::filesystem::path folder = std::filesystem::path(runtime) / kFolderName;
    ::mkdir(folder.c_str(), 0700);
    if (isPrivateFolder(folder)) return folder;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  return ZEF_Path_privateTemp(tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp");
}

std::string ZEF_DeviceLock_rootKey(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path where = std::filesystem::weakly_canonical(root, ec);
  if (ec) where = std::filesystem::absolute(root, ec).lexically_normal();
  std::string text = where.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}
