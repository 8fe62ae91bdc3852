// Camera point data cut by country (`countryGps`, `countryGps2`): one entry
// per country with a stored name, a UTF-8 display name that the user's
// choices are matched against, a kept code and the country's point records.
// Neither enciphered nor scrambled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "package/package_stamp.h"
#include "zef_common/buffer.h"

struct CountryEntry {
  static constexpr std::size_t kNameSize = 100;

  std::array<std::uint8_t, kNameSize> name{};
  std::array<std::uint8_t, kNameSize> displayName{};  // UTF-8
  std::uint32_t code = 0;                             // kept, not interpreted
  std::uint32_t recordCount = 0;
  // recordCount x record size bytes: a part of the section's bytes
  // (CountryGps::bytes) when parsed.
  std::span<const std::uint8_t> records;

  std::string_view nameText() const;
  std::string_view displayNameText() const;
};

struct CountryGps {
  // The section header.
  struct Header {
    static constexpr std::size_t kStampAt = 0;
    static constexpr std::size_t kRecordSizeAt = 4;
    static constexpr std::size_t kCountAt = 8;
    static constexpr std::size_t kSize = 12;
  };
  // The entry headers follow the section header; the records of every
  // entry follow them, in entry order.
  struct EntryHeader {
    static constexpr std::size_t kNameAt = 0;
    static constexpr std::size_t kDisplayNameAt = 100;
    static constexpr std::size_t kRecordCountAt = 200;
    static constexpr std::size_t kCodeAt = 204;
    static constexpr std::size_t kSize = 208;
  };

  PackageStamp stamp;
  std::uint32_t recordSize = 0;
  ZEF_Buffer bytes;  // the section as parsed
  std::vector<CountryEntry> entries;

  CountryGps() = default;
  CountryGps(CountryGps&&) = default;
  CountryGps& operator=(CountryGps&&) = default;
  // A copy's entries refer to the copy's own bytes.
  CountryGps(const CountryGps& other);
  CountryGps& operator=(const CountryGps& other);
};

// Parse a whole section into `out` (reset first), which keeps the bytes; the
// entries refer to their records where they lie. False, with `out` empty, on
// a zero entry count, a record size below the 12-byte record base, or headers
// and records that do not lie inside the section. The span form parses a copy.
[[nodiscard]] bool ZEF_CountryGps_parse(ZEF_Buffer&& section, CountryGps* out);
[[nodiscard]] bool ZEF_CountryGps_parse(std::span<const std::uint8_t> section, CountryGps* out);

// The heads form for a report, as for region data: the leading bytes the
// header in `first` asks for (section header and entry headers), and the
// entries without their records from those bytes of a section of
// `sectionSize` bytes, with the parse's verdict.
[[nodiscard]] std::uint64_t ZEF_CountryGps_headsSize(std::span<const std::uint8_t> first);
[[nodiscard]] bool ZEF_CountryGps_parseHeads(std::span<const std::uint8_t> head,
                                             std::uint64_t sectionSize, CountryGps* out);
