#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "zef_common/positional_file.h"

namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// O_NONBLOCK keeps a FIFO from holding up the open; only a regular file is
// kept, and it is switched back to blocking so that a full disk shows as an
// error, not as EAGAIN.
ZEF_Result<int> openRegular(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return ZEF_Failure{std::string("cannot be opened: ") + std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ZEF_Failure{"is not a regular file"};
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// The whole length through pread or pwrite, across short transfers and
// interrupted calls; a transfer of 0 bytes (end of file, no room) fails.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, std::uint64_t offset, Byte* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = transfer(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ZEF_Result<ZEF_PositionalFile> ZEF_PositionalFile::openExisting(const std::filesystem::path& path) {
  ZEF_Result<int> fd = openRegular(path, O_RDWR);
  if (!fd) return ZEF_Failure{fd.error()};
  return ZEF_PositionalFile(*fd);
}

ZEF_Result<ZEF_PositionalFile> ZEF_PositionalFile::createNew(const std::filesystem::path& path) {
  // O_EXCL also refuses a link at the name, dangling or not.
  ZEF_Result<int> fd = openRegular(path, O_RDWR | O_CREAT | O_EXCL);
  if (!fd) return ZEF_Failure{fd.error()};
  return ZEF_PositionalFile(*fd);
}

std::optional<std::uint64_t> ZEF_PositionalFile::size() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(fdOf(handle_), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool ZEF_PositionalFile::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return handle_ >= 0 && transferAll(::pread, fdOf(handle_), offset, out.data(), out.size());
}

bool ZEF_PositionalFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  return handle_ >= 0 && transferAll(::pwrite, fdOf(handle_), offset, data.data(), data.size());
}

bool ZEF_PositionalFile::lockExclusive() {
  if (handle_ < 0) return false;
  int rc;
  do {
    rc = ::flock(fdOf(handle_), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool ZEF_PositionalFile::unlock() { return handle_ >= 0 && ::flock(fdOf(handle_), LOCK_UN) == 0; }

bool ZEF_PositionalFile::close() {
  if (handle_ < 0) return false;
  return ::close(fdOf(std::exchange(handle_, -1))) == 0;
}

ZEF_RenameOutcome ZEF_File_renameNoReplace(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return ZEF_RenameOutcome::done;
  if (errno == EEXIST) return ZEF_RenameOutcome::exists;
  if (errno != EINVAL && errno != ENOSYS) return ZEF_RenameOutcome::failed;
  // A file system without the no-replace rename: a hard link fails with
  // EEXIST where a rename would replace, and then becomes the only name.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno == EEXIST ? ZEF_RenameOutcome::exists : ZEF_RenameOutcome::failed;
  (void)::unlink(from.c_str());
  return ZEF_RenameOutcome::done;
}
