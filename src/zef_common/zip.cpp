#include "zef_common/zip.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "zef_common/dir.h"
#include "zef_common/log.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct UnzClose {
  void operator()(void* zip) const { unzClose(zip); }
};
using UnzPtr = std::unique_ptr<void, UnzClose>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

UnzPtr openArchive(const fs::path& archive, std::uint64_t* entries) {
  UnzPtr zip(unzOpen64(archive.c_str()));
  if (!zip) return nullptr;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return nullptr;
  *entries = global.number_entry;
  return zip;
}

// The current entry's header and its whole name (a name is at most 65535
// bytes by the format, so nothing is cut).
bool currentEntry(void* zip, unz_file_info64& info, std::string& name) {
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  std::vector<char> buffer(info.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), buffer.size(), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  name.assign(buffer.data(), info.size_filename);
  std::replace(name.begin(), name.end(), '\\', '/');
  return true;
}

// 1: moved, 0: no further entry, -1: the archive is broken.
int nextEntry(void* zip) {
  int result = unzGoToNextFile(zip);
  if (result == UNZ_OK) return 1;
  return result == UNZ_END_OF_LIST_OF_FILE ? 0 : -1;
}

// Copies the current entry to sink, exactly as many bytes as its header
// says, and checks its CRC. opened runs once the entry is open; progress
// gets the running total after each chunk.
bool copyEntry(void* zip, std::uint64_t size,
               const std::function<bool(const char*, std::size_t)>& sink,
               const std::function<void()>& opened = {},
               const std::function<void(std::uint64_t)>& progress = {}) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  if (opened) opened();
  std::vector<char> buffer(kChunk);
  std::uint64_t total = 0;
  bool ok = true;
  for (;;) {
    int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > size || !sink(buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
    if (progress) progress(total);
  }
  // Closing checks the CRC only after a complete read.
  int closed = unzCloseCurrentFile(zip);
  return ok && closed == UNZ_OK && total == size;
}

bool writeEntryToFile(void* zip, std::uint64_t size, const fs::path& target) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(target.c_str(), "wb"));
  if (!file) return false;
  bool ok = copyEntry(zip, size, [&](const char* data, std::size_t n) {
    return std::fwrite(data, 1, n, file.get()) == n;
  });
  // Buffered bytes meet a full disk only here.
  ok = (std::fclose(file.release()) == 0) && ok;
  if (!ok) {
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(target, error))) fs::remove(target, error);
  }
  return ok;
}

// The entry's path below the target folder, or nothing for a name that is
// absolute or climbs with "..". Empty and "." parts are skipped.
std::optional<fs::path> relativeEntryPath(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  fs::path relative;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") relative /= fs::path(std::string(part));
    start = end + 1;
  }
  return relative;
}

std::string_view afterLastSlash(std::string_view name, bool keepSlash) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return name;
  return name.substr(keepSlash ? slash : slash + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Walks to the first entry with content that `wanted` takes (asked in
// archive order) and returns what `extract` makes of it; false when none.
template <typename Wanted, typename Extract>
bool extractFirst(const fs::path& archive, Wanted wanted, Extract extract) {
  std::uint64_t entries = 0;
  UnzPtr zip = openArchive(archive, &entries);
  if (!zip || entries == 0) return false;
  for (;;) {
    unz_file_info64 info{};
    std::string name;
    if (!currentEntry(zip.get(), info, name)) return false;
    if (info.uncompressed_size != 0 && wanted(name)) return extract(zip.get(), info);
    if (nextEntry(zip.get()) <= 0) return false;
  }
}

}  // namespace

bool ZEF_Zip_extractAll(const fs::path& archive, const fs::path& targetFolder) {
  std::uint64_t entries = 0;
  UnzPtr zip = openArchive(archive, &entries);
  if (!zip) return false;
  if (entries == 0) return true;
  for (;;) {
    unz_file_info64 info{};
    std::string name;
    if (!currentEntry(zip.get(), info, name)) return false;
    std::optional<fs::path> relative = relativeEntryPath(name);
    if (!relative) {
      ZEF_LOG("zip entry \"%s\" would leave the target folder; extraction stopped", name.c_str());
      return false;
    }
    fs::path output = targetFolder / *relative;
    if (name.back() == '/') {
      std::error_code error;
      fs::create_directories(output, error);
      if (!fs::is_directory(output, error)) return false;
    } else {
      if (relative->empty() || !ZEF_Dir_createPath(output)) return false;
      if (!writeEntryToFile(zip.get(), info.uncompressed_size, output)) return false;
    }
    int moved = nextEntry(zip.get());
    if (moved < 0) return false;
    if (moved == 0) return true;
  }
}

bool ZEF_Zip_extractPackage(const fs::path& archive, ZEF_Stream* target,
                            const ZEF_ExtractHook& hook) {
  if (!target || !hook) return false;
  return extractFirst(
      archive, [&](const std::string& name) { return hook(0, afterLastSlash(name, true), 0) == 1; },
      [&](void* zip, const unz_file_info64& info) {
        return copyEntry(
            zip, info.uncompressed_size,
            [&](const char* data, std::size_t n) {
              return ZEF_Stream_write(target, data, static_cast<std::int32_t>(n)) ==
                     static_cast<std::int32_t>(n);
            },
            [&] { hook(1, {}, info.uncompressed_size); },
            [&](std::uint64_t written) { hook(2, {}, written); });
      });
}

bool ZEF_Zip_extractNamed(const fs::path& archive, std::string_view fileName,
                          const fs::path& target) {
  return extractFirst(
      archive,
      [&](const std::string& name) {
        return equalsIgnoringCase(afterLastSlash(name, false), fileName);
      },
      [&](void* zip, const unz_file_info64& info) {
        return writeEntryToFile(zip, info.uncompressed_size, target);
      });
}
