// A file the disk machine writes in a drive's root. Closing it tells the
// drive backend, which is how the device simulator learns that "temp.bin"
// is complete; a real device sees the file close on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "machine/disk/drive_backend.h"
#include "zef_common/stream.h"

namespace zef::disk {

class DriveFile {
 public:
  DriveFile(DriveBackend* backend, std::filesystem::path file)
      : backend_(backend), file_(std::move(file)) {}
  ~DriveFile() { close(); }
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;

  // Creates the file anew (truncating one that exists), closing it first when open.
  bool create();
  // Null while closed.
  ZEF_Stream* stream() const { return stream_.get(); }
  // Writes all of it; false on a short or failed write.
  bool write(const void* data, std::size_t length);
  // Closes the file and tells the backend; false when it was not open or
  // written bytes did not all reach the drive.
  bool close();

 private:
  DriveBackend* backend_;
  std::filesystem::path file_;
  ZEF_StreamPtr stream_;
};

// The first `limit` bytes of a file (fewer when it is shorter); none when it
// does not open.
std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& file,
                                                  std::size_t limit);

}  // namespace zef::disk
