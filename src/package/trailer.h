// The package trailer: the record at the very end of a kpx file that says
// where each of the 26 sections lies, carries the 256-byte client block and
// tells whether the sensitive sections are TEA-enciphered. Three versions
// exist (304, 320 and 520 bytes); whichever is found is normalised to the
// 520-byte version-3 layout that PackageTrailer holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "package/section_table.h"

struct ZEF_Stream;

inline constexpr std::uint32_t kTrailerMagicPlain = 0x12345678u;
inline constexpr std::uint32_t kTrailerMagicTea = 0x12345679u;
inline constexpr std::size_t kClientBlockSize = 256;
inline constexpr std::size_t kLocatorSize = 8;  // offset, then size

// Where the fields of one stored trailer version lie. Versions 1 and 2 carry
// only the first five locators and no magic.
struct TrailerLayout {
  int version;
  std::size_t size;             // bytes at the end of the file
  std::uint32_t recordLength;   // the value of the length field
  std::size_t formatVersionAt;  // 0 when the version has none
  std::size_t clientAt;
  std::size_t locatorsAt;
  int locatorCount;
  std::size_t magicAt;  // 0 when the version has none
  std::size_t checksumAt;
};

inline constexpr TrailerLayout kTrailerV3 = {3, 520, 516, 4, 8, 264, 26, 512, 516};
inline constexpr TrailerLayout kTrailerV2 = {2, 320, 316, 0, 8, 264, 5, 0, 316};
inline constexpr TrailerLayout kTrailerV1 = {1, 304, 300, 0, 4, 260, 5, 0, 300};

// The layout of stored version 1, 2 or 3, or null.
const TrailerLayout* ZEF_Trailer_layout(int version);

// Limits that an older (version 1 or 2) trailer's locators must respect.
inline constexpr std::uint32_t kLegacyBootLimit = 32768;
inline constexpr std::uint32_t kLegacyRadarMuteLimit = 819200;
inline constexpr std::uint32_t kLegacyVoiceLimit = 2097152;
inline constexpr std::uint32_t kLegacyGpsDataLimit = 5382144;

// The normalised trailer: always the version-3 layout.
struct PackageTrailer {
  static constexpr std::size_t kSize = 520;
  static constexpr std::size_t kRecordLengthAt = 0;
  static constexpr std::size_t kFormatVersionAt = 4;
  static constexpr std::size_t kClientAt = 8;
  static constexpr std::size_t kLocatorsAt = 264;
  static constexpr std::size_t kReservedAt = 472;
  static constexpr std::size_t kReservedSize = 40;
  static constexpr std::size_t kMagicAt = 512;
  static constexpr std::size_t kChecksumAt = 516;

  std::array<std::uint8_t, kSize> bytes{};
  int versionFound = 0;  // 1, 2 or 3 after a successful read; 0 otherwise

  std::uint32_t recordLength() const;
  std::uint32_t formatVersion() const;
  std::uint32_t magic() const;
  std::uint32_t checksum() const;
  std::span<const std::uint8_t, kClientBlockSize> clientBlock() const;
  // Locator n (1..26); 0 for any other n.
  std::uint32_t locatorOffset(int n) const;
  std::uint32_t locatorSize(int n) const;
  std::uint32_t locatorOffset(zef::package::Section s) const {
    return locatorOffset(ZEF_Section_number(s));
  }
  std::uint32_t locatorSize(zef::package::Section s) const {
    return locatorSize(ZEF_Section_number(s));
  }
  // Byte offset of locator n's offset field inside `bytes`.
  static constexpr std::size_t locatorAt(int n) {
    return kLocatorsAt + static_cast<std::size_t>(n - 1) * kLocatorSize;
  }
};

// Finds, checks and normalises the trailer at the end of `stream`: version 3,
// then 2, then 1. Returns 1 and fills `out` (and the 256 bytes at
// `clientBlockOut`, when given) on success; 0 with `out` zeroed otherwise.
// The stream's position is the same afterwards either way.
[[nodiscard]] int ZEF_Package_readTrailer(ZEF_Stream* stream, PackageTrailer* out,
                                          std::uint8_t* clientBlockOut);

// Unscrambles one stored trailer of `layout` (exactly layout.size bytes) and
// checks it; on success writes the normalised form to `out`. Pure buffer form
// of the reader, for callers that hold the bytes already.
[[nodiscard]] int ZEF_Trailer_parse(std::span<const std::uint8_t> stored,
                                    const TrailerLayout& layout, PackageTrailer* out);

// The trailer marks its TEA sections as enciphered.
[[nodiscard]] bool ZEF_Trailer_isEnciphered(const PackageTrailer* trailer);
// Section n is TEA-marked and the trailer's magic says enciphered.
[[nodiscard]] bool ZEF_Trailer_sectionEnciphered(const PackageTrailer* trailer, int n);
// Section n exists in this trailer's format version (the version > 4 ones need it).
[[nodiscard]] bool ZEF_Trailer_sectionEnabled(const PackageTrailer* trailer, int n);
inline bool ZEF_Trailer_sectionEnciphered(const PackageTrailer* trailer, zef::package::Section s) {
  return ZEF_Trailer_sectionEnciphered(trailer, ZEF_Section_number(s));
}
inline bool ZEF_Trailer_sectionEnabled(const PackageTrailer* trailer, zef::package::Section s) {
  return ZEF_Trailer_sectionEnabled(trailer, ZEF_Section_number(s));
}
