// The small records every device keeps besides its information and APN
// record: the settings block (whose version shows in which checksum fits),
// the client block (the brand the device belongs to), and the main settings
// sector that carries the information and the APN record together. A HID
// device keeps them in flash sectors, a disk device in files on its drive;
// the layouts are the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "package/device_records.h"

struct ZEF_SettingsBlock {
  static constexpr std::size_t kSize = 256;
  static constexpr std::size_t kChecksumAt = 0;
  static constexpr std::size_t kDataAt = 4;

  std::array<std::uint8_t, kSize> bytes{};

  friend bool operator==(const ZEF_SettingsBlock&, const ZEF_SettingsBlock&) = default;
};

// One version of the settings block: how many data bytes its checksum covers
// and where its marker must stand (0: none required).
struct ZEF_SettingsVersion {
  int version;
  std::size_t summed;
  std::size_t markerAt;
};

// In the order they are tried.
inline constexpr std::array<ZEF_SettingsVersion, 5> kZEF_SettingsVersions = {{
    {5, 111, 111},
    {4, 64, 64},
    {3, 170, 170},
    {2, 72, 0},
    {1, 24, 0},
}};

// The first version whose checksum (and marker, where one is required) fits,
// or -1 when none does.
int ZEF_SettingsBlock_version(const ZEF_SettingsBlock& block);
// Data bytes a given version's checksum covers; -1 and unknown versions count
// as version 1.
std::size_t ZEF_SettingsBlock_summedBytes(int version);
// Recomputes the checksum for a version (as the writers do before sending).
void ZEF_SettingsBlock_seal(ZEF_SettingsBlock& block, int version);

struct ZEF_ClientBlock {
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kClientIdSize = 256;  // the brand code is its first 4 bytes
  static constexpr std::size_t kBrandAt = 0;
  static constexpr std::size_t kBrandSize = 4;
  static constexpr std::size_t kKeptAt = 256;  // the second half is written back unchanged

  std::array<std::uint8_t, kSize> bytes{};

  // The first 256 bytes are all 0xFF.
  bool isBlank() const;
  std::string_view brand() const {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), kBrandSize);
  }

  friend bool operator==(const ZEF_ClientBlock&, const ZEF_ClientBlock&) = default;
};

// A client block whose first 256 bytes are 0xFF, the rest as given.
ZEF_ClientBlock ZEF_ClientBlock_blank();

// The main settings sector, always written whole.
struct ZEF_MainSector {
  static constexpr std::size_t kSize = 4096;
  static constexpr std::size_t kInfoSumAt = 0;
  static constexpr std::size_t kInfoAt = 4;
  static constexpr std::size_t kApnSumAt = 256;
  static constexpr std::size_t kApnAt = 260;
  static constexpr std::size_t kTailAt = 512;
  static constexpr std::size_t kTailSize = 512;
  // The page that carries the information (sum and record) and the one that
  // carries the APN record: the HID machine reads them one at a time.
  static constexpr std::size_t kPageSize = 256;
};

using ZEF_MainTail = std::array<std::uint8_t, ZEF_MainSector::kTailSize>;

// What a main settings sector holds. An absent record is one whose sum or
// marker did not fit.
struct ZEF_MainSectorContent {
  std::optional<ZEF_DeviceInfo> info;
  std::optional<ZEF_ApnRecord> apn;
  ZEF_MainTail tail{};
};

// The sector bytes: 0xFF everywhere except the information with its sum, the
// APN record with its sum when one is given and carries its marker, and the
// tail kept from the device.
std::array<std::uint8_t, ZEF_MainSector::kSize> ZEF_MainSector_build(const ZEF_DeviceInfo& info,
                                                                     const ZEF_ApnRecord* apn,
                                                                     const ZEF_MainTail& tail);

// Reads the records from a sector (or its first bytes; what is missing counts
// as absent, and a tail not read stays 0xFF).
ZEF_MainSectorContent ZEF_MainSector_parse(std::span<const std::uint8_t> sector);

// The information from the sector's first page: valid when its marker is in
// place and the sum at offset 0 matches the 231 record bytes.
std::optional<ZEF_DeviceInfo> ZEF_MainSector_infoFromPage(std::span<const std::uint8_t> page);
// The APN record from the sector's second page (sector offset 256): sum at
// page offset 0, record at 4, marker at record offset 214.
std::optional<ZEF_ApnRecord> ZEF_MainSector_apnFromPage(std::span<const std::uint8_t> page);
