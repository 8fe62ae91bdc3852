// A file the disk machine writes in a drive's root. Closing it tells the
// drive backend, which is how the device simulator learns that "temp.bin"
// is complete; a real device sees the file close on its own.
//
// The drive is not the program's: a name there may hold a link planted to
// send a write elsewhere. Files are opened without following a link at the
// name, and a link, folder, FIFO or device is refused with its name in the
// log. Writes are gathered and go out in large pieces; a piece that does not
// go out whole (a full drive) fails the write, and such a file is emptied
// before it is closed, so the device never acts on part of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/disk/drive_backend.h"
#include "zef_common/nolink_file.h"

namespace zef::disk {

class DriveFile {
 public:
  DriveFile(DriveBackend* backend, std::filesystem::path file)
      : backend_(backend), file_(std::move(file)) {}
  ~DriveFile() { close(); }
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;

  // Creates the file anew (truncating one that exists), closing it first
  // when open; false when the name is refused or the file cannot be made.
  bool create();
  bool isOpen() const { return file_handle_.isOpen(); }
  // The file's name in its folder ("set.dat").
  std::string name() const { return file_.filename().string(); }
  // Takes all of it; false once any byte of the file could not be written.
  bool write(const void* data, std::size_t length);
  // A byte could not be written because the drive had no room left.
  bool noRoom() const { return noRoom_; }
  // Closes the file and tells the backend; false when it was not open or
  // written bytes did not all reach the drive (the file is then left empty).
  bool close();
  // Closes the file like close() and, when every byte reached the drive,
  // reads it back from the medium: its whole content, none when that fails.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> closeAndReadBack();
  // Closes the file like close() once every byte has reached the medium, so
  // that what the device makes of it can be read back.
  bool closeSynced();

 private:
  [[nodiscard]] bool flush();
  bool put(const std::uint8_t* data, std::size_t length);
  bool finish(bool sync);

  DriveBackend* backend_;
  std::filesystem::path file_;
  ZEF_NoLinkFile file_handle_;
  std::vector<std::uint8_t> pending_;
  bool failed_ = false;
  bool noRoom_ = false;
};

// The first `limit` bytes of a file (fewer when it is shorter); none when it
// does not open or is refused (a link, a folder, a FIFO), which is logged.
std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& file,
                                                  std::size_t limit);
// The first `limit` bytes as the medium holds them: the pages the system
// keeps of the file are let go first (a device may have changed it behind
// the system's back).
std::optional<std::vector<std::uint8_t>> readHeadFromMedium(const std::filesystem::path& file,
                                                            std::size_t limit);
// The file's whole content read the same way, up to `limit` bytes.
std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file,
                                                   std::size_t limit);
// 1 when a plain file (not a link) is at the name.
[[nodiscard]] int isFile(const std::filesystem::path& file);

}  // namespace zef::disk
