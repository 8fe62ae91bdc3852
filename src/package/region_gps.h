// Camera point data cut by region (province): one entry per region, named
// with the region's GBK name, each holding that region's point records. Two
// stored forms: format 1 (`regionGps`, 12-byte records, each entry rolling-XOR
// scrambled) and format 2 (`regionGps2`, records of the section's record size
// in the block short form, each entry's records TEA-enciphered on their own
// when the package is enciphered).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "package/package_stamp.h"
#include "zef_common/buffer.h"

struct RegionEntry {
  static constexpr std::size_t kNameSize = 50;

  std::array<std::uint8_t, kNameSize> name{};  // GBK, zero-padded; compare as stored bytes
  std::uint32_t recordCount = 0;
  // recordCount x record size bytes, descrambled/deciphered: a part of the
  // section's bytes (RegionGps::bytes) when parsed.
  std::span<const std::uint8_t> records;

  std::string_view nameText() const;
};

struct RegionGps {
  // The section header of format 1.
  struct Header1 {
    static constexpr std::size_t kStampAt = 0;
    static constexpr std::size_t kCountAt = 4;
    static constexpr std::size_t kSize = 8;
  };
  // The section header of format 2.
  struct Header2 {
    static constexpr std::size_t kStampAt = 0;
    static constexpr std::size_t kSecondWordAt = 4;
    static constexpr std::size_t kRecordSizeAt = 8;
    static constexpr std::size_t kCountAt = 12;
    static constexpr std::size_t kSize = 16;
  };
  // The entry headers follow the section header; the records of every
  // entry follow them, in entry order.
  struct EntryHeader {
    static constexpr std::size_t kNameAt = 0;
    static constexpr std::size_t kRecordCountAt = RegionEntry::kNameSize;
    static constexpr std::size_t kSize = 54;
  };
  static constexpr std::uint32_t kFormat1RecordSize = 12;

  PackageStamp stamp;
  std::uint32_t secondWord = 0;  // format 2 only
  std::uint32_t recordSize = 0;  // 12 for format 1
  // The section as parsed, the entries' records prepared in place.
  ZEF_Buffer bytes;
  std::vector<RegionEntry> entries;

  RegionGps() = default;
  RegionGps(RegionGps&&) = default;
  RegionGps& operator=(RegionGps&&) = default;
  // A copy's entries refer to the copy's own bytes.
  RegionGps(const RegionGps& other);
  RegionGps& operator=(const RegionGps& other);
};

// Parse a whole, already deciphered section into `out` (reset first), which
// keeps the bytes: each entry's records are prepared where they lie (format
// 1 descrambled, format 2 deciphered once more when `enciphered`) and the
// entries refer to them. False, with `out` empty, on a zero entry count, a
// record size below the record base, or headers and records that do not lie
// inside the section. The span forms parse a copy.
[[nodiscard]] bool ZEF_RegionGps_parse1(ZEF_Buffer&& section, RegionGps* out);
[[nodiscard]] bool ZEF_RegionGps_parse2(ZEF_Buffer&& section, bool enciphered, RegionGps* out);
[[nodiscard]] bool ZEF_RegionGps_parse1(std::span<const std::uint8_t> section, RegionGps* out);
[[nodiscard]] bool ZEF_RegionGps_parse2(std::span<const std::uint8_t> section, bool enciphered,
                                        RegionGps* out);

// The heads form for a report: how many leading bytes of a section of the
// format its header in `first` asks for (the section header and every entry
// header), and the entries' names and record counts from those bytes
// (deciphered; all of them, or the whole section when it is shorter) of a
// section of `sectionSize` bytes. The records are not kept (`bytes` and every
// entry's records stay empty), but the verdict is the parse's: they must lie
// inside the section.
[[nodiscard]] std::uint64_t ZEF_RegionGps_headsSize(std::span<const std::uint8_t> first,
                                                    int format);
[[nodiscard]] bool ZEF_RegionGps_parseHeads(std::span<const std::uint8_t> head,
                                            std::uint64_t sectionSize, int format, RegionGps* out);
