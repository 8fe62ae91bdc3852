// A file worked on in place: read and written at given offsets, never
// through a shared position, so that a large image (a simulated device's
// flash) is touched only where a command reaches, a page at a time, and
// never copied whole into memory. Also the rename that puts a file made
// under a temporary name into place without replacing one that appeared
// meanwhile.
//
// One header for every system: positional_file_posix.cpp holds the
// pread/pwrite side; a Windows side (ReadFile/WriteFile with an OVERLAPPED
// offset, MoveFileExW without MOVEFILE_REPLACE_EXISTING) goes beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "zef_common/result.h"

class ZEF_PositionalFile {
 public:
  ZEF_PositionalFile() = default;
  ZEF_PositionalFile(ZEF_PositionalFile&& other) noexcept;
  ZEF_PositionalFile& operator=(ZEF_PositionalFile&& other) noexcept;
  ZEF_PositionalFile(const ZEF_PositionalFile&) = delete;
  ZEF_PositionalFile& operator=(const ZEF_PositionalFile&) = delete;
  ~ZEF_PositionalFile();

  // An existing regular file, for reading and writing. A folder, a FIFO or a
  // device is refused, without waiting on it, with a reason that follows
  // the file's name ("is not a regular file", "cannot be opened: " and the
  // system's own).
  static ZEF_Result<ZEF_PositionalFile> openExisting(const std::filesystem::path& path);
  // A new file for reading and writing; fails when anything is at the name.
  static ZEF_Result<ZEF_PositionalFile> createNew(const std::filesystem::path& path);

  bool isOpen() const { return handle_ >= 0; }
  [[nodiscard]] std::optional<std::uint64_t> size() const;
  // Every byte of the range or false (a read error, or bytes past the end).
  [[nodiscard]] bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Every byte or false (no room, a size limit, a write error).
  [[nodiscard]] bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> data);
  // The whole file locked against every other holder of a lock on it
  // (another process, or another opening in this one) until unlock or the
  // close; waits for the holder to let go. Advisory: a writer that takes no
  // lock is not held up.
  [[nodiscard]] bool lockExclusive();
  bool unlock();
  // False when it was not open or the system reported an error at the close.
  bool close();

 private:
  explicit ZEF_PositionalFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // a descriptor here, a HANDLE on Windows
};

enum class ZEF_RenameOutcome {
  done,
  exists,  // something is at `to` already; `from` is left where it was
  failed,
};
// Moves `from` to `to` (same folder, or at least the same file system) when
// nothing is at `to`; never replaces what is there.
[[nodiscard]] ZEF_RenameOutcome ZEF_File_renameNoReplace(const std::filesystem::path& from,
                                                         const std::filesystem::path& to);
