#include "platform/sim/sim_image.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zef_common/path_text.h"
#include "zef_common/process.h"

namespace {

constexpr std::size_t kBlankChunk = 64 * 1024;
// IMAGE.partial-PID-N: an image process PID is making.
constexpr std::string_view kPartial = ".partial-";

// The maker's process id in a partial image's name beside `path`; none for
// any other name.
std::optional<long> makerOf(const std::filesystem::path& path, const std::string& name) {
  const std::string prefix = ZEF_Path_toUtf8(path.filename()) + std::string(kPartial);
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos) return std::nullopt;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 99999999) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// A run killed while it made the image left its part; one that still runs
// (and this one) may be making it now.
void removeLeftPartials(const std::filesystem::path& path) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::optional<long> maker = makerOf(path, ZEF_Path_toUtf8(it->path().filename()));
    if (!maker || *maker == ZEF_Process_id() || ZEF_Process_running(*maker)) continue;
    std::error_code removeError;
    if (it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
}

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
  removeLeftPartials(path);
  std::filesystem::path partial = path;
  partial +=
      std::string(kPartial) + std::to_string(ZEF_Process_id()) + "-" + std::to_string(++made);
  std::error_code ec;
  ZEF_Result<ZEF_PositionalFile> file = ZEF_PositionalFile::createNew(partial);
  if (!file)
    return ZEF_Failure{"cannot make image " + ZEF_Path_toUtf8(partial) + ": " + file.error()};
  if (!ZEF_SimImage_blank(*file, 0, size)) {
    std::filesystem::remove(partial, ec);
    return ZEF_Failure{"cannot write image " + ZEF_Path_toUtf8(partial)};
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
  return ZEF_Failure{"cannot put image " + ZEF_Path_toUtf8(path) + " in place"};
}
