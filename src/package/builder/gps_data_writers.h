// The producer's region and country point data: `regionGps` (format 1),
// `regionGps2` (format 2) and `countryGps`/`countryGps2`, from entries whose
// records are already in their stored record form (point_encoder makes them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "package/country_gps.h"
#include "package/region_gps.h"

struct RegionEntrySpec {
  std::array<std::uint8_t, RegionEntry::kNameSize> name{};  // GBK, zero-padded
  std::uint32_t recordCount = 0;
  std::vector<std::uint8_t> records;  // recordCount x record size, plain
};

struct RegionGpsSpec {
  int format = 1;  // 1: `regionGps`, 2: `regionGps2`
  std::uint32_t stamp = 0;
  std::uint32_t secondWord = 0;  // format 2
  std::uint32_t recordSize = 9;  // format 2; format 1 records are 12 bytes
  // Format 2 in an enciphered package: each entry's records are
  // TEA-enciphered on their own, which needs whole 8-byte blocks.
  bool encipherEntries = false;
  std::vector<RegionEntrySpec> entries;
};

struct CountryEntrySpec {
  std::array<std::uint8_t, CountryEntry::kNameSize> name{};
  std::array<std::uint8_t, CountryEntry::kNameSize> displayName{};  // UTF-8
  std::uint32_t code = 0;
  std::uint32_t recordCount = 0;
  std::vector<std::uint8_t> records;
};

struct CountryGpsSpec {
  std::uint32_t stamp = 0;
  std::uint32_t recordSize = 12;
  std::vector<CountryEntrySpec> entries;
};

// The section's bytes, or empty with a reason in `error` (records that do
// not match count x record size, entries that cannot be enciphered whole).
// Format 1 entries are rolling-XOR scrambled, each from a fresh start.
std::vector<std::uint8_t> ZEF_Builder_regionGps(const RegionGpsSpec& recipe, std::string* error);
std::vector<std::uint8_t> ZEF_Builder_countryGps(const CountryGpsSpec& recipe, std::string* error);
