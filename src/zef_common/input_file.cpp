/*
 * Turns a path into an open read-only stream with its 64-bit size, or into a phrase saying why it
 * cannot be read. Checking and opening both go through ZEF_OsFile_openInput, so they judge a path
 * alike. On success the file moves into an InputHandle, and that into the stream; otherwise the
 * problem and its detail become text.
 */
#include "zef_common/input_file.h"

#include <limits>
#include <new>
#include <utility>

#include "zef_common/os_file.h"

namespace {

// 2147483647, the largest value the stream's signed 32-bit results can hold. For a file one byte
// longer, size() gives 0, while ZEF_InputFile::size still has the real length.
constexpr std::uint64_t kStreamLimit = std::numeric_limits<std::int32_t>::max();

// Read-only stream over an open file; reads go straight into the caller's
// buffer. Positions past the 32-bit interface are its failure values.
class InputHandle final : public ZEF_StreamHandle {
 public:
  explicit InputHandle(ZEF_OsFile file) : file_(std::move(file)) {}

  bool hasSeek() const override { return true; }
  bool hasTell() const override { return true; }
  bool hasSize() const override { return true; }
  bool hasAtEnd() const override { return true; }

  std::int32_t seek(std::int32_t offset) override {
    // The sign is tested before the cast, which would turn -1 into a huge offset. A failed seek
    // leaves atEnd_ as it was.
    if (offset < 0 || !file_.seek(static_cast<std::uint64_t>(offset))) return 0;
    atEnd_ = false;
    return 1;
  }
  std::int32_t tell() override {
    const std::optional<std::uint64_t> here = file_.position();
    return !here || *here > kStreamLimit ? -1 : static_cast<std::int32_t>(*here);
  }
  // Loops because one read of the file may give fewer bytes than asked. With n = 10 and 4 bytes
  // left, the first pass gets 4, the second gets 0 and sets atEnd_, and the result is 4; the next
  // call returns -1.
  std::int32_t read(void* buffer, std::int32_t n) override {
    if (n <= 0) return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
      const std::int64_t r = file_.read(out + got, static_cast<std::size_t>(n) - got);
      if (r <= 0) {
        // Only a read of zero bytes marks the end; an error does not, and bytes already read are
        // still returned.
        if (r == 0) atEnd_ = true;
        break;
      }
      got += static_cast<std::size_t>(r);
    }
    return got == 0 ? -1 : static_cast<std::int32_t>(got);
  }
  std::int32_t write(const void*, std::int32_t) override { return -1; }
  std::int32_t size() override {
    const std::optional<std::uint64_t> bytes = file_.size();
    return !bytes || *bytes > kStreamLimit ? 0 : static_cast<std::int32_t>(*bytes);
  }
  std::int32_t atEnd() override { return atEnd_ ? 1 : 0; }

 private:
  ZEF_OsFile file_;
  bool atEnd_ = false;
};

}  // namespace

ZEF_InputProblem ZEF_Input_problem(const std::filesystem::path& path, std::string* detail) {
  if (path.empty()) return ZEF_InputProblem::missing;
  ZEF_InputProblem problem = ZEF_InputProblem::none;
  // The returned file is dropped at once; only the problem and the detail are kept.
  ZEF_OsFile_openInput(path, &problem, detail);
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
      // Shares the ending below, the only place where detail is used.
      break;
  }
  return detail.empty() ? "cannot be read" : "cannot be read: " + detail;
}

ZEF_Result<ZEF_InputFile> ZEF_InputFile_open(const std::filesystem::path& path) {
  if (path.empty()) return ZEF_Failure{ZEF_Input_describe(ZEF_InputProblem::missing)};
  ZEF_InputProblem problem = ZEF_InputProblem::none;
  std::string detail;
  ZEF_OsFile file = ZEF_OsFile_openInput(path, &problem, &detail);
  if (!file.isOpen()) return ZEF_Failure{ZEF_Input_describe(problem, detail)};
  // Asked before the file is moved into the handle, which leaves nothing here to ask.
  const std::optional<std::uint64_t> size = file.size();
  if (!size) return ZEF_Failure{ZEF_Input_describe(ZEF_InputProblem::other, "its size is unknown")};
  std::unique_ptr<InputHandle> handle(new (std::nothrow) InputHandle(std::move(file)));
  if (!handle) return ZEF_Failure{"cannot be read: out of memory"};
  ZEF_InputFile input;
  input.size = *size;
  input.stream.reset(ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_READ));
  if (!input.stream) return ZEF_Failure{"cannot be read: out of memory"};
  return input;
}
