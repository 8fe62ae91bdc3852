#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "zef_common/input_file.h"
#include "zef_common/nolink_file.h"
#include "zef_common/os_file.h"

namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Blocking from here on: a regular file never waits, and a full disk must show as an error,
// not as EAGAIN.
void makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

ZEF_InputProblem inputProblemOfErrno(int error, std::string* detail) {
  switch (error) {
    case ENOENT:
      return ZEF_InputProblem::missing;
    case ENOTDIR:
      return ZEF_InputProblem::notAFolder;
    case EACCES:
    case EPERM:
      return ZEF_InputProblem::noPermission;
    case EISDIR:
      return ZEF_InputProblem::folder;
    default:
      if (detail) *detail = std::strerror(error);
      return ZEF_InputProblem::other;
  }
}

ZEF_InputProblem inputProblemOfMode(mode_t mode) {
  if (S_ISREG(mode)) return ZEF_InputProblem::none;
  if (S_ISDIR(mode)) return ZEF_InputProblem::folder;
  if (S_ISFIFO(mode)) return ZEF_InputProblem::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return ZEF_InputProblem::device;
  if (S_ISSOCK(mode)) return ZEF_InputProblem::socket;
  return ZEF_InputProblem::other;
}

ZEF_NoLinkError noLinkErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ZEF_NoLinkError::missing;
    case ELOOP:
      return ZEF_NoLinkError::link;
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, a device without its driver
      return ZEF_NoLinkError::notRegular;
    default:
      return ZEF_NoLinkError::failed;
  }
}

}  // namespace

std::int64_t ZEF_OsFile::read(void* buffer, std::size_t length) {
  if (!isOpen()) return -1;
  for (;;) {
    const ssize_t n = ::read(fdOf(handle_), buffer, length);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool ZEF_OsFile::writeAll(const void* data, std::size_t length) {
  noRoom_ = false;
  if (!isOpen()) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fdOf(handle_), bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 bytes for a non-empty write: no room either.
      noRoom_ = n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ZEF_OsFile::seek(std::uint64_t offset) {
  return isOpen() && ::lseek(fdOf(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> ZEF_OsFile::position() const {
  const off_t here = isOpen() ? ::lseek(fdOf(handle_), 0, SEEK_CUR) : -1;
  if (here < 0) return std::nullopt;
  return static_cast<std::uint64_t>(here);
}

std::optional<std::uint64_t> ZEF_OsFile::size() const {
  struct stat st {};
  if (!isOpen() || ::fstat(fdOf(handle_), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool ZEF_OsFile::truncate() { return isOpen() && ::ftruncate(fdOf(handle_), 0) == 0; }

bool ZEF_OsFile::syncAndDropCache() {
  if (!isOpen() || ::fsync(fdOf(handle_)) != 0) return false;
  // Only advice: a system that keeps the pages anyway still gives the bytes the file holds.
  (void)::posix_fadvise(fdOf(handle_), 0, 0, POSIX_FADV_DONTNEED);
  return true;
}

bool ZEF_OsFile::close() {
  if (!isOpen()) return false;
  return ::close(fdOf(std::exchange(handle_, kClosed))) == 0;
}

// stat() first, so that a FIFO or a device is told apart without being opened; O_NONBLOCK
// still, should the name have become a FIFO in between, and fstat() then refuses it.
ZEF_OsFile ZEF_OsFile_openInput(const std::filesystem::path& path, ZEF_InputProblem* problem,
                                std::string* detail) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *problem = inputProblemOfErrno(errno, detail);
    return {};
  }
  *problem = inputProblemOfMode(st.st_mode);
  if (*problem != ZEF_InputProblem::none) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *problem = inputProblemOfErrno(errno, detail);
    return {};
  }
  ZEF_OsFile file(fd);
  if (::fstat(fd, &st) != 0) {
    *problem = inputProblemOfErrno(errno, detail);
    return {};
  }
  if ((*problem = inputProblemOfMode(st.st_mode)) != ZEF_InputProblem::none) return {};
  makeBlocking(fd);
  return file;
}

// O_NOFOLLOW refuses a link at the name (ELOOP), also a dangling one that O_CREAT would
// otherwise create at its target; O_NONBLOCK keeps a FIFO from holding up the open. Only a
// regular file is kept.
ZEF_OsFile ZEF_OsFile_openNoLink(const std::filesystem::path& path, bool create,
                                 ZEF_NoLinkError* why) {
  const int flags = create ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (why) *why = noLinkErrorOf(errno);
    return {};
  }
  ZEF_OsFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = ZEF_NoLinkError::notRegular;
    return {};
  }
  makeBlocking(fd);
  if (why) *why = ZEF_NoLinkError::none;
  return file;
}

bool ZEF_NoLink_isLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
