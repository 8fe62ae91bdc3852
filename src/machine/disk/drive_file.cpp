#include "machine/disk/drive_file.h"

#include <algorithm>
#include <limits>

namespace zef::disk {

bool DriveFile::create() {
  close();
  stream_.reset(ZEF_Stream_openFile(file_, ZEF_STREAM_WRITE));
  if (stream_ && !stream_->handle) stream_.reset();
  return stream_ != nullptr;
}

bool DriveFile::write(const void* data, std::size_t length) {
  if (!stream_) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  constexpr std::size_t kMaxPiece = std::numeric_limits<std::int32_t>::max() / 2;
  while (length > 0) {
    const std::size_t n = std::min(length, kMaxPiece);
    if (ZEF_Stream_write(stream_.get(), bytes, static_cast<std::int32_t>(n)) !=
        static_cast<std::int32_t>(n)) {
      return false;
    }
    bytes += n;
    length -= n;
  }
  return true;
}

bool DriveFile::close() {
  if (!stream_) return false;
  // The last buffered bytes go out here, so a full drive can show only now.
  const bool ok = ZEF_Stream_close(stream_.release());
  if (backend_ != nullptr) backend_->fileClosed(file_);
  return ok;
}

std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& file,
                                                  std::size_t limit) {
  ZEF_StreamPtr stream(ZEF_Stream_openFile(file, ZEF_STREAM_READ));
  if (!stream || !stream->handle) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    const std::int32_t n =
        ZEF_Stream_read(stream.get(), bytes.data() + got, static_cast<std::int32_t>(limit - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace zef::disk
