// Zip archives made by the tests themselves, over zlib, on every system:
// stored and deflated entries, folders, data descriptors, and the odd forms
// a reader must refuse or see through (another method, the encryption flag,
// a link entry, sizes that lie, zip64 fields, bytes before the archive).
// Link zlib (ZLIB::ZLIB) to use it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ZipItem {
  std::string name{};
  std::string data{};          // the entry's content
  bool stored = false;         // else deflated at zlib's default level
  bool descriptor = false;     // CRC and sizes after the data, zero in the local header
  std::uint16_t flags = 0;     // general-purpose bits besides the descriptor's (1: encrypted)
  std::uint16_t madeBy = 20;   // version made by; (3 << 8) | 20 for Unix attributes
  std::uint32_t external = 0;  // external attributes (a link: 0120777 << 16)
  std::optional<std::uint16_t> method{};     // another method number; packed then holds the data
  std::optional<std::string> packed{};       // the compressed bytes as given, not made from data
  std::optional<std::uint32_t> crc{};        // the CRC both headers give, instead of data's
  std::optional<std::uint32_t> size{};       // the uncompressed size both headers give
  std::optional<std::uint32_t> localSize{};  // the local header's alone
  // 0xFFFFFFFF in a header's sizes, the real ones in its zip64 extra field:
  // in the local header alone (as writers that stream do), or in both.
  bool zip64Local = false;
  bool zip64Central = false;
};

struct ZipLayout {
  std::string prefix{};   // bytes before the archive (a self-extractor's program)
  std::string comment{};  // after the end record
  bool zip64End = false;  // a zip64 end record and locator, with the end record's fields saturated
};

namespace zipdetail {

inline void le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void le32(std::string& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
inline void le64(std::string& out, std::uint64_t v) {
  le32(out, static_cast<std::uint32_t>(v));
  le32(out, static_cast<std::uint32_t>(v >> 32));
}

// Raw deflate data (no zlib header), as zip entries hold it.
inline std::string deflateRaw(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace zipdetail

inline std::uint32_t zipCrc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The archive's bytes.
inline std::string makeZip(const std::vector<ZipItem>& items, const ZipLayout& layout = {}) {
  using namespace zipdetail;
  std::string out = layout.prefix;
  std::string central;
  for (const ZipItem& item : items) {
    const std::uint16_t method = item.method ? *item.method : item.stored ? 0 : 8;
    const std::string packed = item.packed   ? *item.packed
                               : method == 8 ? deflateRaw(item.data)
                                             : item.data;
    const std::uint32_t crc = item.crc ? *item.crc : zipCrc(item.data);
    const std::uint32_t size =
        item.size ? *item.size : static_cast<std::uint32_t>(item.data.size());
    const std::uint32_t packedSize = static_cast<std::uint32_t>(packed.size());
    const std::uint16_t flags =
        static_cast<std::uint16_t>(item.flags | (item.descriptor ? 1u << 3 : 0u));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size() - layout.prefix.size());

    std::string zip64Extra;
    le16(zip64Extra, 1);
    le16(zip64Extra, 16);
    le64(zip64Extra, size);
    le64(zip64Extra, packedSize);
    const bool localZip64 = item.zip64Local || item.zip64Central;
    const std::string localExtra = localZip64 ? zip64Extra : std::string();
    const std::string centralExtra = item.zip64Central ? zip64Extra : std::string();
    out += std::string("PK\x03\x04", 4);
    le16(out, 20);
    le16(out, flags);
    le16(out, method);
    le32(out, 0);  // time and date
    le32(out, item.descriptor ? 0 : crc);
    le32(out, item.descriptor ? 0 : localZip64 ? 0xFFFFFFFFu : packedSize);
    le32(out, item.descriptor  ? 0
              : localZip64     ? 0xFFFFFFFFu
              : item.localSize ? *item.localSize
                               : size);
    le16(out, static_cast<std::uint32_t>(item.name.size()));
    le16(out, static_cast<std::uint32_t>(localExtra.size()));
    out += item.name;
    out += localExtra;
    out += packed;
    if (item.descriptor) {
      out += std::string("PK\x07\x08", 4);
      le32(out, crc);
      le32(out, packedSize);
      le32(out, size);
    }

    central += std::string("PK\x01\x02", 4);
    le16(central, item.madeBy);
    le16(central, 20);
    le16(central, flags);
    le16(central, method);
    le32(central, 0);
    le32(central, crc);
    le32(central, item.zip64Central ? 0xFFFFFFFFu : packedSize);
    le32(central, item.zip64Central ? 0xFFFFFFFFu : size);
    le16(central, static_cast<std::uint32_t>(item.name.size()));
    le16(central, static_cast<std::uint32_t>(centralExtra.size()));
    le16(central, 0);  // comment
    le16(central, 0);  // disk
    le16(central, 0);  // internal attributes
    le32(central, item.external);
    le32(central, offset);
    central += item.name;
    central += centralExtra;
  }
  const std::uint64_t directoryOffset = out.size() - layout.prefix.size();
  out += central;
  const std::uint64_t count = items.size();
  if (layout.zip64End) {
    const std::uint64_t recordOffset = out.size() - layout.prefix.size();
    out += std::string("PK\x06\x06", 4);
    le64(out, 44);
    le16(out, 45);
    le16(out, 45);
    le32(out, 0);
    le32(out, 0);
    le64(out, count);
    le64(out, count);
    le64(out, central.size());
    le64(out, directoryOffset);
    out += std::string("PK\x06\x07", 4);
    le32(out, 0);
    le64(out, recordOffset);
    le32(out, 1);
  }
  out += std::string("PK\x05\x06", 4);
  le16(out, 0);
  le16(out, 0);
  le16(out, layout.zip64End ? 0xFFFF : static_cast<std::uint32_t>(count));
  le16(out, layout.zip64End ? 0xFFFF : static_cast<std::uint32_t>(count));
  le32(out, layout.zip64End ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
  le32(out, layout.zip64End ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directoryOffset));
  le16(out, static_cast<std::uint32_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

inline bool writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items,
                     const ZipLayout& layout = {}) {
  const std::string bytes = makeZip(items, layout);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace testsupport
