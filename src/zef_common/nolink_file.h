// A regular file reached without following a link at its name: what the
// program reads and writes in folders it does not own (a device's drive),
// where a link planted under a known name ("temp.bin", "set.dat") would
// otherwise send a write to wherever it points. A link, a folder, a FIFO or
// a device at the name is refused, and a FIFO never blocks the open. On
// Windows every reparse point at the name (a symbolic link, a junction) counts
// as a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef_common/os_file.h"

enum class ZEF_NoLinkError {
  none,
  missing,     // nothing at the name (or its folder is missing)
  link,        // a symbolic link at the name
  notRegular,  // a folder, FIFO, socket or device
  failed,      // any other reason (permission, no room for a new file, ...)
};

// "temp.bin is a link: refused" and the like; names the file by its name only.
std::string ZEF_NoLink_describe(ZEF_NoLinkError error, const std::filesystem::path& file);

class ZEF_NoLinkFile {
 public:
  ZEF_NoLinkFile() = default;

  // A closed file, with the reason in *why, when the name is refused or
  // does not open.
  static ZEF_NoLinkFile openRead(const std::filesystem::path& file, ZEF_NoLinkError* why = nullptr);
  // Made anew (an existing regular file is truncated, a link is not followed).
  static ZEF_NoLinkFile create(const std::filesystem::path& file, ZEF_NoLinkError* why = nullptr);

  bool isOpen() const { return file_.isOpen(); }
  // Every byte or false (a full disk, a file size limit, a write error).
  [[nodiscard]] bool writeAll(const void* data, std::size_t length);
  // The last writeAll failed for want of room.
  bool noRoom() const { return file_.noRoom(); }
  // Up to `limit` bytes from where the file stands; none on a read error.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> read(std::size_t limit);
  [[nodiscard]] std::optional<std::uint64_t> size() const;
  // What was written reaches the medium and leaves the page cache, so that a
  // read after it comes from the device, not from memory.
  [[nodiscard]] bool syncAndDropCache();
  // False when it was not open or the system reported an error at the close.
  bool close();

 private:
  explicit ZEF_NoLinkFile(ZEF_OsFile file) : file_(std::move(file)) {}
  ZEF_OsFile file_;
};

// A link at the name itself (on Windows any reparse point); false when
// nothing is there.
[[nodiscard]] bool ZEF_NoLink_isLink(const std::filesystem::path& path);

// 1 when the name holds a regular file (not a link) that opens for reading.
[[nodiscard]] int ZEF_NoLink_isFile(const std::filesystem::path& file);
// The first `limit` bytes (fewer when the file is shorter); none when it is
// refused or does not open, with the reason in *why.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ZEF_NoLink_readHead(
    const std::filesystem::path& file, std::size_t limit, ZEF_NoLinkError* why = nullptr);
