/*
 * Opens regular files for reading and turns whatever prevents it into a problem value and a
 * one-line text. ZEF_Input_problem and ZEF_InputFile_open both go through openRegular, which
 * checks the kind of file before and after opening it. The first closes the descriptor again and
 * keeps only the verdict; the second hands it to an InputHandle, which owns it from then on and
 * closes it when destroyed. That handle goes into a read-only ZEF_Stream, returned together with
 * the file's size.
 */
#include "zef_common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr std::int64_t kStreamLimit = std::numeric_limits<std::int32_t>::max();

// Fills detail only for errors that have no problem value of their own; detail may be null.
ZEF_InputProblem problemOfErrno(int error, std::string* detail) {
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

ZEF_InputProblem problemOfMode(mode_t mode) {
  if (S_ISREG(mode)) return ZEF_InputProblem::none;
  if (S_ISDIR(mode)) return ZEF_InputProblem::folder;
  if (S_ISFIFO(mode)) return ZEF_InputProblem::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return ZEF_InputProblem::device;
  if (S_ISSOCK(mode)) return ZEF_InputProblem::socket;
  return ZEF_InputProblem::other;
}

// Opens what stat() found to be a regular file. O_NONBLOCK: should the name
// have become a FIFO in between, the open still returns at once, and fstat
// then refuses it.
int openRegular(const std::filesystem::path& path, ZEF_InputProblem* problem, std::string* detail) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *problem = problemOfErrno(errno, detail);
    return -1;
  }
  *problem = problemOfMode(st.st_mode);
  // Refused before the open, because opening a device can already act on it.
  if (*problem != ZEF_InputProblem::none) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *problem = problemOfErrno(errno, detail);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || (*problem = problemOfMode(st.st_mode)) != ZEF_InputProblem::none) {
    // The problem was none before this check, so none here means that fstat itself failed. errno
    // is read before close can change it.
    if (*problem == ZEF_InputProblem::none) *problem = problemOfErrno(errno, detail);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Only the open needed O_NONBLOCK; the other flags stay as they are.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Read-only stream over a descriptor; reads go straight into the caller's
// buffer. Positions past the 32-bit interface are its failure values.
class InputHandle final : public ZEF_StreamHandle {
 public:
  explicit InputHandle(int fd) : fd_(fd) {}
  ~InputHandle() override { ::close(fd_); }
  InputHandle(const InputHandle&) = delete;
  InputHandle& operator=(const InputHandle&) = delete;

  bool hasSeek() const override { return true; }
  bool hasTell() const override { return true; }
  bool hasSize() const override { return true; }
  bool hasAtEnd() const override { return true; }

  std::int32_t seek(std::int32_t offset) override {
    // lseek accepts a position past the end; the next read there gets nothing and returns -1.
    if (offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) return 0;
    atEnd_ = false;
    return 1;
  }
  std::int32_t tell() override {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    return here < 0 || here > kStreamLimit ? -1 : static_cast<std::int32_t>(here);
  }
  // Repeats ::read until n bytes are in, since one call may bring fewer. With 10 bytes left and n
  // = 16, the first pass gets 10, the second gets 0 and sets atEnd_, and the result is 10; the
  // next call returns -1. An error after some bytes also returns those bytes.
  std::int32_t read(void* buffer, std::int32_t n) override {
    if (n <= 0) return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
      const ssize_t r = ::read(fd_, out + got, static_cast<std::size_t>(n) - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        if (r == 0) atEnd_ = true;
        break;
      }
      got += static_cast<std::size_t>(r);
    }
    return got == 0 ? -1 : static_cast<std::int32_t>(got);
  }
  std::int32_t write(const void*, std::int32_t) override { return -1; }
  std::int32_t size() override {
    struct stat st {};
    // A 3 GiB file gives 0 here, just as an empty one does; ZEF_InputFile.size carries the full
    // length.
    if (::fstat(fd_, &st) != 0 || st.st_size < 0 || st.st_size > kStreamLimit) return 0;
    return static_cast<std::int32_t>(st.st_size);
  }
  // Turns 1 only once a read has met the end: reading exactly the last bytes leaves it 0.
  std::int32_t atEnd() override { return atEnd_ ? 1 : 0; }

 private:
  int fd_;
  bool atEnd_ = false;
};

}  // namespace

// Really opens the file, so the system itself decides on permission. The verdict holds for that
// moment; a later open can still fail.
ZEF_InputProblem ZEF_Input_problem(const std::filesystem::path& path, std::string* detail) {
  if (path.empty()) return ZEF_InputProblem::missing;
  ZEF_InputProblem problem = ZEF_InputProblem::none;
  const int fd = openRegular(path, &problem, detail);
  if (fd >= 0) ::close(fd);
  return problem;
}

std::string ZEF_Input_describe(ZEF_InputProblem problem, const std::string& detail) {
  switch (problem) {
    case ZEF_InputProblem::none:
      return "is a readable file";
    case ZEF_InputProblem::missing:
      return "no such file";
    case ZEF_InputProblem::notAFolder:
      return "no such file (a part of its path is not a folder)";
    case ZEF_InputProblem::folder:
      return "is a folder, not a file";
    case ZEF_InputProblem::fifo:
      return "is a FIFO (named pipe), not a file";
    case ZEF_InputProblem::device:
      return "is a device, not a file";
    case ZEF_InputProblem::socket:
      return "is a socket, not a file";
    case ZEF_InputProblem::noPermission:
      return "cannot be read: no permission";
    case ZEF_InputProblem::other:
      break;
  }
  // Only the problem other gets here, and only it uses detail.
  return detail.empty() ? "cannot be read" : "cannot be read: " + detail;
}

ZEF_Result<ZEF_InputFile> ZEF_InputFile_open(const std::filesystem::path& path) {
  if (path.empty()) return ZEF_Failure{ZEF_Input_describe(ZEF_InputProblem::missing)};
  ZEF_InputProblem problem = ZEF_InputProblem::none;
  std::string detail;
  const int fd = openRegular(path, &problem, &detail);
  if (fd < 0) return ZEF_Failure{ZEF_Input_describe(problem, detail)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ZEF_Failure{ZEF_Input_describe(ZEF_InputProblem::other, std::strerror(errno))};
  }
  std::unique_ptr<InputHandle> handle(new (std::nothrow) InputHandle(fd));
  // No handle was built to own fd, so it is closed by hand; after this point the handle's
  // destructor does that.
  if (!handle) {
    ::close(fd);
    return ZEF_Failure{"cannot be read: out of memory"};
  }
  ZEF_InputFile file;
  file.size = static_cast<std::uint64_t>(st.st_size);
  file.stream.reset(ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_READ));
  if (!file.stream) return ZEF_Failure{"cannot be read: out of memory"};
  return file;
}
