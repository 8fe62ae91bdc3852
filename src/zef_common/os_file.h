// An open file of the system (a descriptor, or a HANDLE on Windows) with the
// few calls the platform library's file kinds need, so that the input file,
// the no-link file and the device lock are written once above it. The
// openers are the system's own: they know how it refuses a link, a folder, a
// FIFO or a device without waiting on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

enum class ZEF_InputProblem;  // input_file.h
enum class ZEF_NoLinkError;   // nolink_file.h

class ZEF_OsFile {
 public:
  ZEF_OsFile() = default;
  explicit ZEF_OsFile(std::intptr_t handle) : handle_(handle) {}
  ZEF_OsFile(ZEF_OsFile&& other) noexcept;
  ZEF_OsFile& operator=(ZEF_OsFile&& other) noexcept;
  ZEF_OsFile(const ZEF_OsFile&) = delete;
  ZEF_OsFile& operator=(const ZEF_OsFile&) = delete;
  ~ZEF_OsFile() { close(); }

  bool isOpen() const { return handle_ != kClosed; }
  std::intptr_t native() const { return handle_; }
  // Gives up the handle without closing it.
  std::intptr_t release() { return std::exchange(handle_, kClosed); }

  // Up to `length` bytes from where the file stands: the count, 0 at its end, -1 on an error.
  std::int64_t read(void* buffer, std::size_t length);
  // Every byte or false (no room, a size limit, a write error).
  bool writeAll(const void* data, std::size_t length);
  // The last writeAll failed because the disk (or the file's size limit)
  // had no room for it.
  bool noRoom() const { return noRoom_; }
  bool seek(std::uint64_t offset);
  std::optional<std::uint64_t> position() const;
  std::optional<std::uint64_t> size() const;
  bool truncate();
  // What was written reaches the medium; where the system lets a program say
  // so, the cached pages go too, so that a read after it comes from the device.
  bool syncAndDropCache();
  // False when it was not open or the system reported an error at the close.
  bool close();

  static constexpr std::intptr_t kClosed = -1;

 private:
  std::intptr_t handle_ = kClosed;
  bool noRoom_ = false;
};

// A regular file for reading (links followed), or a closed file with the problem (and for
// `other` the system's text in *detail).
ZEF_OsFile ZEF_OsFile_openInput(const std::filesystem::path& path, ZEF_InputProblem* problem,
                                std::string* detail);

// The regular file at the name itself, never through a link there (on Windows any reparse
// point counts as one); `create` makes it anew or empties it. A closed file with the reason.
ZEF_OsFile ZEF_OsFile_openNoLink(const std::filesystem::path& path, bool create,
                                 ZEF_NoLinkError* why);
