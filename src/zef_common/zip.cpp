#include "zef_common/zip.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// What one extraction made, so that a failure can take it back: the files
// it wrote and the folders it created (never one that was there before).
class Written {
 public:
  void file(const fs::path& path) { files_.push_back(path); }

  // Creates the missing folders along folder; false when one cannot be made
  // or a part of the path is no folder.
  bool folders(const fs::path& folder) {
    fs::path at;
    std::error_code error;
    for (const fs::path& part : folder) {
      at /= part;
      if (fs::exists(fs::symlink_status(at, error))) {
        if (!fs::is_directory(at, error)) return false;
        continue;
      }
      if (!fs::create_directory(at, error)) return false;
      folders_.push_back(at);
    }
    return true;
  }

  void undo() {
    std::error_code error;
    for (const fs::path& file : files_)
      if (fs::is_regular_file(fs::symlink_status(file, error))) fs::remove(file, error);
    // Deepest first; only folders left empty go.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
      fs::remove(*folder, error);
    files_.clear();
    folders_.clear();
  }

 private:
  std::vector<fs::path> files_;
  std::vector<fs::path> folders_;
};

bool writeEntryToFile(void* zip, std::uint64_t size, const fs::path& target,
                      Written* written = nullptr) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(target.c_str(), "wb"));
  if (!file) return false;
  if (written) written->file(target);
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

// An entry larger than what the extraction may still write is refused unread.
bool withinLimit(const std::string& name, std::uint64_t size, std::uint64_t left) {
  if (size <= left) return true;
  ZEF_LOG(
      "zip entry \"%s\" holds %llu bytes, more than the %llu this extraction may still "
      "write; extraction stopped",
      name.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(left));
  return false;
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
// archive order) and returns what `extract` makes of it; false when none
// or when it is larger than limit.
template <typename Wanted, typename Extract>
bool extractFirst(const fs::path& archive, std::uint64_t limit, Wanted wanted, Extract extract) {
  std::uint64_t entries = 0;
  UnzPtr zip = openArchive(archive, &entries);
  if (!zip || entries == 0) return false;
  for (;;) {
    unz_file_info64 info{};
    std::string name;
    if (!currentEntry(zip.get(), info, name)) return false;
    if (info.uncompressed_size != 0 && wanted(name)) {
      return withinLimit(name, info.uncompressed_size, limit) && extract(zip.get(), info);
    }
    if (nextEntry(zip.get()) <= 0) return false;
  }
}

bool extractEntries(void* zip, std::uint64_t entries, const fs::path& targetFolder,
                    std::uint64_t limit, Written& written) {
  if (entries == 0) return true;
  std::uint64_t left = limit;
  for (;;) {
    unz_file_info64 info{};
    std::string name;
    if (!currentEntry(zip, info, name)) return false;
    std::optional<fs::path> relative = relativeEntryPath(name);
    if (!relative) {
      ZEF_LOG("zip entry \"%s\" would leave the target folder; extraction stopped", name.c_str());
      return false;
    }
    fs::path output = targetFolder / *relative;
    if (name.back() == '/') {
      if (!written.folders(output)) return false;
    } else {
      if (relative->empty() || !written.folders(output.parent_path())) return false;
      if (!withinLimit(name, info.uncompressed_size, left)) return false;
      if (!writeEntryToFile(zip, info.uncompressed_size, output, &written)) return false;
      left -= info.uncompressed_size;
    }
    int moved = nextEntry(zip);
    if (moved < 0) return false;
    if (moved == 0) return true;
  }
}

}  // namespace

bool ZEF_Zip_extractAll(const fs::path& archive, const fs::path& targetFolder,
                        std::uint64_t limit) {
  std::uint64_t entries = 0;
  UnzPtr zip = openArchive(archive, &entries);
  if (!zip) return false;
  Written written;
  if (extractEntries(zip.get(), entries, targetFolder, limit, written)) return true;
  written.undo();
  return false;
}

bool ZEF_Zip_extractPackage(const fs::path& archive, ZEF_Stream* target,
                            const ZEF_ExtractHook& hook, std::uint64_t limit) {
  if (!target || !hook) return false;
  return extractFirst(
      archive, limit,
      [&](const std::string& name) { return hook(0, afterLastSlash(name, true), 0) == 1; },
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
                          const fs::path& target, std::uint64_t limit) {
  return extractFirst(
      archive, limit,
      [&](const std::string& name) {
        return equalsIgnoringCase(afterLastSlash(name, false), fileName);
      },
      [&](void* zip, const unz_file_info64& info) {
        return writeEntryToFile(zip, info.uncompressed_size, target);
      });
}
