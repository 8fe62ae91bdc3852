// Reading zip archives over zlib's inflate: the central directory, entry
// by entry in archive order, and an entry's bytes, checked as they come.
//
// What is read: stored and deflated entries, with or without a data
// descriptor, in an archive that may have bytes before it (a self-extractor)
// and a comment after it. What is refused, with a reason: zip64 (sizes,
// offsets or counts past the 32-bit fields; nothing this program reads
// comes near them, and its unpack bound is far below 4 GiB), archives over
// several disks, encrypted entries, other compression methods.
//
// An entry's bytes are checked against its central header while they are
// read: never more than its size is handed on, and a short or long entry, a
// compressed size that does not match, a bad CRC or a local header that
// disagrees with the central one is a failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "zef_common/result.h"

// Where the archive's bytes come from: a file or memory.
class ZEF_ZipSource {
 public:
  virtual ~ZEF_ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // Exactly out.size() bytes from offset, or false.
  [[nodiscard]] virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

struct ZEF_ZipEntry {
  std::string name;              // the stored bytes, exactly
  std::uint64_t size = 0;        // uncompressed, as the central header gives it
  std::uint64_t packedSize = 0;  // compressed
  std::uint32_t crc = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
  std::uint64_t localHeader = 0;  // offset of its local header in the archive
};

class ZEF_ZipReader {
 public:
  // The archive's directory is found and checked; no entry is read yet.
  static ZEF_Result<ZEF_ZipReader> open(const std::filesystem::path& archive);
  // Over bytes the caller keeps alive while the reader is used.
  static ZEF_Result<ZEF_ZipReader> openMemory(std::span<const std::uint8_t> bytes);
  static ZEF_Result<ZEF_ZipReader> openSource(std::unique_ptr<ZEF_ZipSource> source);

  // The number of entries the directory's end record announces.
  std::uint64_t entryCount() const { return entries_; }
  // Whether every announced entry has been handed out by next().
  bool atEnd() const { return index_ >= entries_; }
  // The next entry's central header; a failure (and nothing more to come)
  // for one that is broken or needs zip64. Called at the end, a failure too.
  ZEF_Result<ZEF_ZipEntry> next();

  // Called with each piece of an entry's bytes, in order; false stops the
  // copy as failed (a write that did not go through).
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;
  // Hands exactly entry.size bytes to sink, checked as described above;
  // opened runs once the entry's headers have passed, before its first
  // byte. A failure says why, in words that follow the entry's name.
  ZEF_Result<void> read(const ZEF_ZipEntry& entry, const Sink& sink,
                        const std::function<void()>& opened = {});

 private:
  explicit ZEF_ZipReader(std::unique_ptr<ZEF_ZipSource> source) : source_(std::move(source)) {}
  ZEF_Result<void> findDirectory();

  std::unique_ptr<ZEF_ZipSource> source_;
  std::uint64_t shift_ = 0;  // bytes before the archive proper
  std::uint64_t directory_ = 0;
  std::uint64_t directoryEnd_ = 0;
  std::uint64_t cursor_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t index_ = 0;
};
