#include "zef_common/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "zef_common/bytes.h"

namespace fs = std::filesystem;
using zef::bytes::loadLe16;
using zef::bytes::loadLe32;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDescriptor = 1u << 3;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kFlagMaskedHeaders = 1u << 13;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// A saturated field: the value is in a zip64 record instead.
constexpr std::uint32_t kZip64Word = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Half = 0xFFFF;

class FileSource final : public ZEF_ZipSource {
 public:
  FileSource(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    if (offset != position_) {
      in_.clear();
      in_.seekg(static_cast<std::streamoff>(offset));
    }
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    const bool whole = in_.gcount() == static_cast<std::streamsize>(out.size());
    position_ = whole ? offset + out.size() : size_ + 1;
    return whole;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

class MemorySource final : public ZEF_ZipSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

ZEF_Failure failure(std::string text) { return ZEF_Failure{std::move(text)}; }

struct InflateEnd {
  void operator()(z_stream* z) const { inflateEnd(z); }
};

}  // namespace

ZEF_Result<ZEF_ZipReader> ZEF_ZipReader::open(const fs::path& archive) {
  std::error_code ec;
  const fs::file_status status = fs::status(archive, ec);
  if (ec || !fs::exists(status)) return failure("cannot be found");
  // A FIFO or a device would block or never end; a folder has no bytes.
  if (!fs::is_regular_file(status)) return failure("is not a regular file");
  const std::uint64_t size = fs::file_size(archive, ec);
  if (ec) return failure("cannot be read");
  std::ifstream in(archive, std::ios::binary);
  if (!in) return failure("cannot be opened");
  return openSource(std::make_unique<FileSource>(std::move(in), size));
}

ZEF_Result<ZEF_ZipReader> ZEF_ZipReader::openMemory(std::span<const std::uint8_t> bytes) {
  return openSource(std::make_unique<MemorySource>(bytes));
}

ZEF_Result<ZEF_ZipReader> ZEF_ZipReader::openSource(std::unique_ptr<ZEF_ZipSource> source) {
  if (!source) return failure("cannot be read");
  ZEF_ZipReader reader(std::move(source));
  ZEF_Result<void> found = reader.findDirectory();
  if (!found) return ZEF_Failure{found.error()};
  return reader;
}

// The end record is the last one in the file's tail whose fixed part fits;
// a comment of up to 65535 bytes may follow it.
ZEF_Result<void> ZEF_ZipReader::findDirectory() {
  const std::uint64_t size = source_->size();
  if (size < kEndSize) return failure("is not a zip archive (too short)");
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
  std::vector<std::uint8_t> tail(tailSize);
  const std::uint64_t tailStart = size - tailSize;
  if (!source_->readAt(tailStart, tail)) return failure("cannot be read");
  std::size_t at = tailSize - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    if (loadLe32(tail.data() + at) == kEndSignature &&
        loadLe16(tail.data() + at + 20) <= tailSize - at - kEndSize) {
      found = true;
      break;
    }
  }
  if (!found) return failure("is not a zip archive (no end of its central directory)");

  const std::uint8_t* end = tail.data() + at;
  const std::uint64_t endAt = tailStart + at;
  const std::uint16_t disk = loadLe16(end + 4);
  const std::uint16_t directoryDisk = loadLe16(end + 6);
  const std::uint16_t entriesHere = loadLe16(end + 8);
  const std::uint16_t entries = loadLe16(end + 10);
  const std::uint32_t directorySize = loadLe32(end + 12);
  const std::uint32_t directoryOffset = loadLe32(end + 16);

  // Saturated fields mean the real values are in zip64 records; fields that
  // hold their values are used even when a writer added such records.
  const bool saturated = disk == kZip64Half || directoryDisk == kZip64Half ||
                         entriesHere == kZip64Half || entries == kZip64Half ||
                         directorySize == kZip64Word || directoryOffset == kZip64Word;
  std::array<std::uint8_t, 4> locator{};
  const bool hasLocator = endAt >= kZip64LocatorSize &&
                          source_->readAt(endAt - kZip64LocatorSize, locator) &&
                          loadLe32(locator.data()) == kZip64LocatorSignature;
  if (saturated && hasLocator)
    return failure("is a zip64 archive, which this program does not read");
  if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
    return failure("spans several disks, which this program does not read");

  const std::uint64_t directoryEnd = std::uint64_t{directoryOffset} + directorySize;
  if (directoryEnd > endAt)
    return failure("is damaged (its central directory lies past its end record)");
  // Bytes before the archive proper (a self-extracting program) move every offset.
  shift_ = endAt - directoryEnd;
  directory_ = shift_ + directoryOffset;
  directoryEnd_ = endAt;
  cursor_ = directory_;
  entries_ = entries;
  index_ = 0;
  return {};
}

ZEF_Result<ZEF_ZipEntry> ZEF_ZipReader::next() {
  if (atEnd()) return failure("the archive has no further entry");
  const std::uint64_t number = index_ + 1;
  // A broken header ends the walk: what follows it cannot be found.
  index_ = entries_;
  const auto broken = [&](const char* what) {
    return failure("entry " + std::to_string(number) + " of the archive's directory " + what);
  };
  std::array<std::uint8_t, kCentralSize> h{};
  if (cursor_ > directoryEnd_ || directoryEnd_ - cursor_ < kCentralSize ||
      !source_->readAt(cursor_, h))
    return broken("lies past the directory's end");
  if (loadLe32(h.data()) != kCentralSignature) return broken("is damaged (no header signature)");

  ZEF_ZipEntry entry;
  entry.flags = loadLe16(h.data() + 8);
  entry.method = loadLe16(h.data() + 10);
  entry.crc = loadLe32(h.data() + 16);
  const std::uint32_t packed = loadLe32(h.data() + 20);
  const std::uint32_t size = loadLe32(h.data() + 24);
  const std::uint16_t nameLength = loadLe16(h.data() + 28);
  const std::uint16_t extraLength = loadLe16(h.data() + 30);
  const std::uint16_t commentLength = loadLe16(h.data() + 32);
  const std::uint16_t disk = loadLe16(h.data() + 34);
  const std::uint32_t local = loadLe32(h.data() + 42);
  const std::uint64_t headerSize =
      kCentralSize + std::uint64_t{nameLength} + extraLength + commentLength;
  if (directoryEnd_ - cursor_ < headerSize) return broken("runs past the directory's end");
  entry.name.resize(nameLength);
  if (nameLength > 0 &&
      !source_->readAt(cursor_ + kCentralSize,
                       {reinterpret_cast<std::uint8_t*>(entry.name.data()), nameLength}))
    return broken("cannot be read");
  if (packed == kZip64Word || size == kZip64Word || local == kZip64Word || disk == kZip64Half)
    return failure("zip entry \"" + entry.name +
                   "\" is in zip64 form (4 GiB or more), which this program does not read");
  if (disk != 0) return broken("lies on another disk");
  entry.packedSize = packed;
  entry.size = size;
  entry.localHeader = local;

  cursor_ += headerSize;
  index_ = number;
  return entry;
}

ZEF_Result<void> ZEF_ZipReader::read(const ZEF_ZipEntry& entry, const Sink& sink,
                                     const std::function<void()>& opened) {
  if (entry.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeaders))
    return failure("is encrypted, which this program does not read");
  if (entry.method != kStored && entry.method != kDeflated)
    return failure("is compressed with method " + std::to_string(entry.method) +
                   "; only stored and deflated entries are read");

  const std::uint64_t local = shift_ + entry.localHeader;
  std::array<std::uint8_t, kLocalSize> h{};
  if (local >= directory_ || !source_->readAt(local, h) || loadLe32(h.data()) != kLocalSignature)
    return failure("has no local header where the directory points");
  const std::uint16_t localFlags = loadLe16(h.data() + 6);
  const std::uint16_t nameLength = loadLe16(h.data() + 26);
  const std::uint16_t extraLength = loadLe16(h.data() + 28);
  bool agree = loadLe16(h.data() + 8) == entry.method && (localFlags & kFlagEncrypted) == 0 &&
               nameLength == entry.name.size();
  // With a data descriptor the local header's sizes and CRC may be zero;
  // the central ones count either way, and the data is checked against them.
  const std::uint32_t localPacked = loadLe32(h.data() + 18);
  const std::uint32_t localSize = loadLe32(h.data() + 22);
  if (!(localFlags & kFlagDescriptor) && localPacked != kZip64Word && localSize != kZip64Word)
    agree = agree && loadLe32(h.data() + 14) == entry.crc && localPacked == entry.packedSize &&
            localSize == entry.size;
  if (!agree) return failure("has a local header that disagrees with its directory entry");

  const std::uint64_t data = local + kLocalSize + nameLength + extraLength;
  const std::uint64_t archiveSize = source_->size();
  if (data > archiveSize || entry.packedSize > archiveSize - data)
    return failure("runs past the end of the archive");
  if (entry.method == kStored && entry.packedSize != entry.size)
    return failure("is stored, yet its compressed and uncompressed sizes differ");
  if (opened) opened();

  std::vector<std::uint8_t> in(static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(entry.packedSize, 1), kChunk)));
  std::uint64_t inAt = data;
  std::uint64_t inLeft = entry.packedSize;
  std::uint64_t written = 0;
  uLong crc = crc32(0, nullptr, 0);
  // Never more than the entry's size goes to the sink.
  const auto deliver = [&](const std::uint8_t* bytes, std::size_t n) -> ZEF_Result<void> {
    const std::uint64_t room = entry.size - written;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
    if (taken > 0) {
      crc = crc32(crc, bytes, static_cast<uInt>(taken));
      if (!sink({bytes, taken})) return failure("could not be written");
      written += taken;
    }
    if (taken < n)
      return failure("holds more than the " + std::to_string(entry.size) +
                     " bytes its header gives");
    return {};
  };
  const auto fill = [&]() -> std::size_t {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(inLeft, in.size()));
    if (n == 0 || !source_->readAt(inAt, {in.data(), n})) return 0;
    inAt += n;
    inLeft -= n;
    return n;
  };

  if (entry.method == kStored) {
    while (inLeft > 0) {
      const std::size_t n = fill();
      if (n == 0) return failure("cannot be read");
      if (ZEF_Result<void> put = deliver(in.data(), n); !put) return put;
    }
  } else {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return failure("cannot be inflated (no memory)");
    const std::unique_ptr<z_stream, InflateEnd> ending(&z);
    std::vector<std::uint8_t> out(kChunk);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (z.avail_in == 0 && inLeft > 0) {
        const std::size_t n = fill();
        if (n == 0) return failure("cannot be read");
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return failure("has corrupt compressed data");
      const std::size_t produced = out.size() - z.avail_out;
      if (ZEF_Result<void> put = deliver(out.data(), produced); !put) return put;
      // No progress with all its bytes given: the compressed data stops short.
      if (status == Z_BUF_ERROR ||
          (status == Z_OK && produced == 0 && z.avail_in == 0 && inLeft == 0))
        return failure("has compressed data that ends early");
    }
    if (z.avail_in != 0 || inLeft != 0)
      return failure("has a compressed size larger than its compressed data");
  }
  if (written != entry.size)
    return failure("holds " + std::to_string(written) + " bytes, fewer than the " +
                   std::to_string(entry.size) + " its header gives");
  if (static_cast<std::uint32_t>(crc) != entry.crc) return failure("fails its CRC check");
  return {};
}
