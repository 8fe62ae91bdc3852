// Fuzzes the zip extraction with any bytes as the archive: all three ways
// of taking files out, under a small unpack bound. Whatever the archive,
// nothing is written outside the target, nothing beyond the bound, and a
// failed extraction leaves nothing behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "common/check.h"
#include "zef_common/log.h"
#include "zef_common/stream.h"
#include "zef_common/zip.h"

using fuzz::check;

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLimit = 1u << 20;

// A folder of this process for the archive and the targets.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "tarnlo-fuzz-zip-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(workFolder(), ec);
    });
    return fs::path(pattern);
  }();
  return folder;
}

std::uint64_t bytesBelow(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

// Only the archive is left in the work folder.
bool onlyTheArchive(const fs::path& archive) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(workFolder(), ec))
    if (e.path() != archive) return false;
  return true;
}

}  // namespace

// The refusals are logged; a line per run would only slow the fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZEF_Log_setSink([](std::string_view, int, std::string_view, ZEF_LogLevel, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& work = workFolder();
  const fs::path archive = work / "archive.zip";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::error_code ec;

  // Everything below a folder of its own.
  const fs::path all = work / "all";
  if (ZEF_Zip_extractAll(archive, all, kLimit)) {
    check(bytesBelow(all) <= kLimit);
    fs::remove_all(all, ec);
  }
  check(onlyTheArchive(archive));

  // The first entry the hook takes, into memory.
  ZEF_StreamPtr memory(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  std::uint64_t announced = 0;
  bool opened = false;
  const bool taken = ZEF_Zip_extractPackage(
      archive, memory.get(),
      [&](int step, std::string_view name, std::uint64_t value) {
        if (step == 0) return name.size() >= 4 ? 1 : 0;
        if (step == 1) {
          check(!opened && value <= kLimit);
          opened = true;
          announced = value;
        }
        if (step == 2) check(opened && value <= announced);
        return 0;
      },
      kLimit);
  const auto got = static_cast<std::uint64_t>(ZEF_Stream_size(memory.get()));
  check(got <= kLimit);
  if (taken) check(opened && got == announced);

  // One entry by name, into a file.
  const fs::path named = work / "named.bin";
  if (ZEF_Zip_extractNamed(archive, "a.kpx", named, kLimit)) {
    check(fs::file_size(named, ec) <= kLimit);
    fs::remove(named, ec);
  }
  check(onlyTheArchive(archive));
  return 0;
}
