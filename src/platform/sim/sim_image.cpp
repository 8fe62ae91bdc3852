#include "platform/sim/sim_image.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kBlankChunk = 64 * 1024;

}  // namespace

bool ZEF_SimImage_blank(ZEF_PositionalFile& file, std::uint64_t address, std::uint64_t length) {
  static const std::vector<std::uint8_t> blank(kBlankChunk, 0xFF);
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t n = std::min<std::uint64_t>(kBlankChunk, length - done);
    if (!file.writeAt(address + done, std::span(blank).first(n))) return false;
    done += n;
  }
  return true;
}

ZEF_Result<ZEF_PositionalFile> ZEF_SimImage_make(const std::filesystem::path& path,
                                                 std::uint64_t size, bool replace) {
  static std::atomic<unsigned> made{0};
  std::filesystem::path partial = path;
  partial += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  std::error_code ec;
  ZEF_Result<ZEF_PositionalFile> file = ZEF_PositionalFile::createNew(partial);
  if (!file) return ZEF_Failure{"cannot make image " + partial.string() + ": " + file.error()};
  if (!ZEF_SimImage_blank(*file, 0, size)) {
    std::filesystem::remove(partial, ec);
    return ZEF_Failure{"cannot write image " + partial.string()};
  }
  if (replace) {
    std::filesystem::rename(partial, path, ec);
    if (!ec) return file;
  } else {
    switch (ZEF_File_renameNoReplace(partial, path)) {
      case ZEF_RenameOutcome::done:
        return file;
      case ZEF_RenameOutcome::exists:
        std::filesystem::remove(partial, ec);
        return ZEF_PositionalFile::openExisting(path);
      case ZEF_RenameOutcome::failed:
        break;
    }
  }
  std::filesystem::remove(partial, ec);
  return ZEF_Failure{"cannot put image " + path.string() + " in place"};
}
