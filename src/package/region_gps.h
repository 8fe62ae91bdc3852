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

struct RegionEntry {
  static constexpr std::size_t kNameSize = 50;

  std::array<std::uint8_t, kNameSize> name{};  // GBK, zero-padded; compare as stored bytes
  std::uint32_t recordCount = 0;
  std::vector<std::uint8_t> records;  // recordCount x record size bytes, descrambled/deciphered

  std::string_view nameText() const;
};

struct RegionGps {
  // Format 1: stamp, count, then count 54-byte entry headers.
  static constexpr std::size_t kHeader1Size = 8;
  // Format 2: stamp, a kept word, record size, count.
  static constexpr std::size_t kHeader2Size = 16;
  static constexpr std::size_t kEntryHeaderSize = 54;  // name, record count
  static constexpr std::uint32_t kFormat1RecordSize = 12;

  PackageStamp stamp;
  std::uint32_t secondWord = 0;  // format 2 only
  std::uint32_t recordSize = 0;  // 12 for format 1
  std::vector<RegionEntry> entries;
};

// Parse a whole, already deciphered section into `out` (reset first).
// Format 2 deciphers each entry's records once more when `enciphered`.
// False, with `out` empty, on a zero entry count, a record size below the
// record base, or headers and records that do not lie inside the section.
bool ZEF_RegionGps_parse1(std::span<const std::uint8_t> section, RegionGps* out);
bool ZEF_RegionGps_parse2(std::span<const std::uint8_t> section, bool enciphered, RegionGps* out);
