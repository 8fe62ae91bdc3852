#include "zef_common/zip.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "zef_common/log.h"
#include "zef_common/zip_names.h"
#include "zef_common/zip_reader.h"

namespace fs = std::filesystem;

namespace {

// A file's name for the log, whatever the system's code page.
std::string nameOf(const fs::path& file) {
  const std::u8string name = file.filename().u8string();
  return std::string(name.begin(), name.end());
}

std::optional<ZEF_ZipReader> openArchive(const fs::path& archive) {
  ZEF_Result<ZEF_ZipReader> reader = ZEF_ZipReader::open(archive);
  if (reader) return std::move(*reader);
  ZEF_LOG("zip archive %s %s; nothing extracted", nameOf(archive).c_str(), reader.error().c_str());
  return std::nullopt;
}

void logStopped(const std::string& name, const std::string& why) {
  ZEF_LOG("zip entry \"%s\" %s; extraction stopped", name.c_str(), why.c_str());
}

// A directory entry and its name as text.
struct Entry {
  ZEF_ZipEntry header;
  std::string name;
  std::uint64_t size() const { return header.size; }
};

// The next directory entry; none (logged) when the directory is broken there.
std::optional<Entry> nextEntry(ZEF_ZipReader& reader) {
  ZEF_Result<ZEF_ZipEntry> header = reader.next();
  if (!header) {
    ZEF_LOG("%s; extraction stopped", header.error().c_str());
    return std::nullopt;
  }
  std::string name = ZEF_ZipName_text(header->name);
  return Entry{std::move(*header), std::move(name)};
}

// Copies an entry through write (and progress, after each piece); false,
// logged, on any failure of the entry or of the write.
bool copyEntry(ZEF_ZipReader& reader, const Entry& entry,
               const std::function<bool(std::span<const std::uint8_t>)>& write,
               const std::function<void()>& opened = {},
               const std::function<void(std::uint64_t)>& progress = {}) {
  std::uint64_t total = 0;
  ZEF_Result<void> copied = reader.read(
      entry.header,
      [&](std::span<const std::uint8_t> piece) {
        if (!write(piece)) return false;
        total += piece.size();
        if (progress) progress(total);
        return true;
      },
      opened);
  if (!copied) logStopped(entry.name, copied.error());
  return static_cast<bool>(copied);
}

// What one extraction made, so that a failure can take it back: the files
// it wrote and the folders it created (never one that was there before).
class Written {
 public:
  void file(const fs::path& path) { files_.push_back(path); }

  // Creates the missing folders along folder; false when one cannot be made
  // or a part of the path is no folder.
  bool folders(const fs::path& folder) {
    // From the root ("/", a drive's "C:\"), which is never made: Windows tells nothing of a
    // bare drive name ("C:").
    fs::path at = folder.root_path();
    std::error_code error;
    for (const fs::path& part : folder.relative_path()) {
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

bool writeEntryToFile(ZEF_ZipReader& reader, const Entry& entry, const fs::path& target,
                      Written* written = nullptr) {
  ZEF_StreamPtr file(ZEF_Stream_openFile(target, ZEF_STREAM_WRITE));
  if (!file || !file->handle) {
    logStopped(entry.name, "cannot be written: its file cannot be created");
    return false;
  }
  if (written) written->file(target);
  bool ok = copyEntry(reader, entry, [&](std::span<const std::uint8_t> piece) {
    return ZEF_Stream_write(file.get(), piece.data(), static_cast<std::int32_t>(piece.size())) ==
           static_cast<std::int32_t>(piece.size());
  });
  // Buffered bytes meet a full disk only here.
  if (!ZEF_Stream_close(file.release()) && ok) {
    logStopped(entry.name, "could not be written whole");
    ok = false;
  }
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
  std::optional<ZEF_ZipReader> reader = openArchive(archive);
  if (!reader) return false;
  while (!reader->atEnd()) {
    std::optional<Entry> entry = nextEntry(*reader);
    if (!entry) return false;
    if (entry->size() != 0 && wanted(entry->name)) {
      return withinLimit(entry->name, entry->size(), limit) && extract(*reader, *entry);
    }
  }
  return false;
}

bool extractEntries(ZEF_ZipReader& reader, const fs::path& targetFolder, std::uint64_t limit,
                    Written& written) {
  std::uint64_t left = limit;
  while (!reader.atEnd()) {
    std::optional<Entry> entry = nextEntry(reader);
    if (!entry) return false;
    const std::string& name = entry->name;
    std::string why;
    std::optional<fs::path> relative = ZEF_ZipName_relativePath(name, &why);
    if (!relative) {
      ZEF_LOG(
          "zip entry \"%s\" would leave the target folder or cannot be a file name there "
          "(it %s); extraction stopped",
          name.c_str(), why.c_str());
      return false;
    }
    fs::path output = targetFolder / *relative;
    if (name.back() == '/') {
      if (!written.folders(output)) return false;
    } else {
      if (relative->empty() || !written.folders(output.parent_path())) return false;
      if (!withinLimit(name, entry->size(), left)) return false;
      if (!writeEntryToFile(reader, *entry, output, &written)) return false;
      left -= entry->size();
    }
  }
  return true;
}

}  // namespace

bool ZEF_Zip_extractAll(const fs::path& archive, const fs::path& targetFolder,
                        std::uint64_t limit) {
  std::optional<ZEF_ZipReader> reader = openArchive(archive);
  if (!reader) return false;
  Written written;
  if (extractEntries(*reader, targetFolder, limit, written)) return true;
  written.undo();
  return false;
}

bool ZEF_Zip_extractPackage(const fs::path& archive, ZEF_Stream* target,
                            const ZEF_ExtractHook& hook, std::uint64_t limit) {
  if (!target || !hook) return false;
  return extractFirst(
      archive, limit,
      [&](const std::string& name) {
        return hook(0, ZEF_ZipName_afterLastSlash(name, true), 0) == 1;
      },
      [&](ZEF_ZipReader& reader, const Entry& entry) {
        return copyEntry(
            reader, entry,
            [&](std::span<const std::uint8_t> piece) {
              return ZEF_Stream_write(target, piece.data(),
                                      static_cast<std::int32_t>(piece.size())) ==
                     static_cast<std::int32_t>(piece.size());
            },
            [&] { hook(1, {}, entry.size()); },
            [&](std::uint64_t written) { hook(2, {}, written); });
      });
}

bool ZEF_Zip_extractNamed(const fs::path& archive, std::string_view fileName,
                          const fs::path& target, std::uint64_t limit) {
  return extractFirst(
      archive, limit,
      [&](const std::string& name) {
        return equalsIgnoringCase(ZEF_ZipName_afterLastSlash(name, false), fileName);
      },
      [&](ZEF_ZipReader& reader, const Entry& entry) {
        return writeEntryToFile(reader, entry, target);
      });
}
