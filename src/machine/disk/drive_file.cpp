#include "machine/disk/drive_file.h"

#include <algorithm>
#include <limits>

#include "zef_common/log.h"

namespace zef::disk {

namespace {

// Gathered writes go out in pieces of this size; a write of kDirect bytes
// or more into an empty piece goes out at once.
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kDirect = 4 * 1024;

void logRefusal(ZEF_NoLinkError why, const std::filesystem::path& file) {
  if (why == ZEF_NoLinkError::link || why == ZEF_NoLinkError::notRegular) {
    ZEF_LOG("%s", ZEF_NoLink_describe(why, file).c_str());
  }
}

}  // namespace

bool DriveFile::create() {
  close();
  failed_ = false;
  noRoom_ = false;
  pending_.clear();
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  file_handle_ = ZEF_NoLinkFile::create(file_, &why);
  if (!file_handle_.isOpen()) logRefusal(why, file_);
  return file_handle_.isOpen();
}

bool DriveFile::put(const std::uint8_t* data, std::size_t length) {
  if (!failed_ && !file_handle_.writeAll(data, length)) {
    noRoom_ = file_handle_.noRoom();
    ZEF_LOG("%s could not be written whole%s", file_.filename().string().c_str(),
            noRoom_ ? ": the drive is full" : "");
    failed_ = true;
  }
  return !failed_;
}

bool DriveFile::flush() {
  if (pending_.empty()) return !failed_;
  const bool ok = put(pending_.data(), pending_.size());
  pending_.clear();
  return ok;
}

bool DriveFile::write(const void* data, std::size_t length) {
  if (!file_handle_.isOpen() || failed_) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Already gathered by the caller (a file's command frames, a file piece):
  // out as it is, without a copy.
  if (pending_.empty() && length >= kDirect) return put(bytes, length);
  while (length > 0) {
    const std::size_t n = std::min(length, kPiece - pending_.size());
    pending_.insert(pending_.end(), bytes, bytes + n);
    bytes += n;
    length -= n;
    if (pending_.size() == kPiece && !flush()) return false;
  }
  return true;
}

bool DriveFile::finish(bool sync) {
  if (!file_handle_.isOpen()) return false;
  bool ok = flush();
  if (ok && sync) ok = file_handle_.syncAndDropCache();
  if (!ok) {
    // A file cut short must not pass for a whole one: the device finds it
    // empty instead of a block that stops partway.
    ZEF_NoLinkError why = ZEF_NoLinkError::none;
    (void)file_handle_.close();
    ZEF_NoLinkFile emptied = ZEF_NoLinkFile::create(file_, &why);
    (void)emptied.close();
  }
  ok = file_handle_.close() && ok;
  if (backend_ != nullptr) backend_->fileClosed(file_);
  return ok;
}

bool DriveFile::close() { return finish(false); }

bool DriveFile::closeSynced() { return finish(true); }

std::optional<std::vector<std::uint8_t>> DriveFile::closeAndReadBack() {
  if (!finish(true)) return std::nullopt;
  return readWhole(file_, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& file,
                                                  std::size_t limit) {
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  auto bytes = ZEF_NoLink_readHead(file, limit, &why);
  if (!bytes) logRefusal(why, file);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> readHeadFromMedium(const std::filesystem::path& file,
                                                            std::size_t limit) {
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  ZEF_NoLinkFile handle = ZEF_NoLinkFile::openRead(file, &why);
  if (!handle.isOpen()) {
    logRefusal(why, file);
    return std::nullopt;
  }
  // Where the system cannot let the pages go, it still reads what the file holds.
  (void)handle.syncAndDropCache();
  return handle.read(limit);
}

std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file,
                                                   std::size_t limit) {
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  ZEF_NoLinkFile handle = ZEF_NoLinkFile::openRead(file, &why);
  if (!handle.isOpen()) {
    logRefusal(why, file);
    return std::nullopt;
  }
  const std::optional<std::uint64_t> size = handle.size();
  if (!size || *size > limit) return std::nullopt;
  return handle.read(static_cast<std::size_t>(*size));
}

int isFile(const std::filesystem::path& file) { return ZEF_NoLink_isFile(file); }

}  // namespace zef::disk
