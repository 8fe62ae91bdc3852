#include "zef_common/nolink_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

ZEF_NoLinkError errorOf(int error) {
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

// O_NOFOLLOW refuses a link at the name (ELOOP), also a dangling one that
// O_CREAT would otherwise create at its target; O_NONBLOCK keeps a FIFO
// from holding up the open. Only a regular file is kept.
int openChecked(const std::filesystem::path& file, int flags, ZEF_NoLinkError* why) {
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (why) *why = errorOf(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (why) *why = ZEF_NoLinkError::notRegular;
    return -1;
  }
  // Blocking from here on: a regular file never waits, and a full disk must
  // show as an error, not as EAGAIN.
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  if (why) *why = ZEF_NoLinkError::none;
  return fd;
}

}  // namespace

std::string ZEF_NoLink_describe(ZEF_NoLinkError error, const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  switch (error) {
    case ZEF_NoLinkError::none:
      return name + " is usable";
    case ZEF_NoLinkError::missing:
      return name + " is missing";
    case ZEF_NoLinkError::link:
      return name + " is a link: refused";
    case ZEF_NoLinkError::notRegular:
      return name + " is not a plain file: refused";
    case ZEF_NoLinkError::failed:
      break;
  }
  return name + " cannot be opened";
}

ZEF_NoLinkFile::ZEF_NoLinkFile(ZEF_NoLinkFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ZEF_NoLinkFile& ZEF_NoLinkFile::operator=(ZEF_NoLinkFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ZEF_NoLinkFile::~ZEF_NoLinkFile() { close(); }

ZEF_NoLinkFile ZEF_NoLinkFile::openRead(const std::filesystem::path& file, ZEF_NoLinkError* why) {
  return ZEF_NoLinkFile(openChecked(file, O_RDONLY, why));
}

ZEF_NoLinkFile ZEF_NoLinkFile::create(const std::filesystem::path& file, ZEF_NoLinkError* why) {
  return ZEF_NoLinkFile(openChecked(file, O_WRONLY | O_CREAT | O_TRUNC, why));
}

bool ZEF_NoLinkFile::writeAll(const void* data, std::size_t length) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd_, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // 0 bytes for a non-empty write: no room
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> ZEF_NoLinkFile::read(std::size_t limit) {
  if (fd_ < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd_, bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::uint64_t> ZEF_NoLinkFile::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool ZEF_NoLinkFile::syncAndDropCache() {
  if (fd_ < 0 || ::fsync(fd_) != 0) return false;
  // Only advice: a system that keeps the pages anyway still gives the bytes
  // the file holds.
  (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  return true;
}

bool ZEF_NoLinkFile::close() {
  if (fd_ < 0) return false;
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0;
}

int ZEF_NoLink_isFile(const std::filesystem::path& file) {
  return ZEF_NoLinkFile::openRead(file).isOpen() ? 1 : 0;
}

std::optional<std::vector<std::uint8_t>> ZEF_NoLink_readHead(const std::filesystem::path& file,
                                                             std::size_t limit,
                                                             ZEF_NoLinkError* why) {
  ZEF_NoLinkFile handle = ZEF_NoLinkFile::openRead(file, why);
  if (!handle.isOpen()) return std::nullopt;
  return handle.read(limit);
}
