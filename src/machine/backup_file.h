// The backup file: what a device held before Tarnlo overwrote it, so it can
// be put back. A header says whose device it is (kind, model, client id,
// capacity, firmware, data date) and when and before which package it was
// taken; then one record per region of device memory or file of the
// device's drive, each with its length and SHA-256; a trailer's SHA-256
// covers every byte before it. docs/backup-format.md has the layout.
//
// The reader trusts nothing: every length, digest and bound is checked
// before a region is handed out, and a file that fails any check is refused
// whole with the reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef_common/result.h"
#include "zef_common/sha256.h"

// Offsets of the fixed header (format version 1).
struct ZEF_BackupFormat {
  static constexpr std::array<std::uint8_t, 8> kMagic = {'T', 'A', 'R', 'N', 'L', 'O', 'B', 'K'};
  static constexpr std::array<std::uint8_t, 8> kEndMagic = {'T', 'A', 'R', 'N', 'L', 'O', 'E', 'N'};
  static constexpr std::uint16_t kVersion = 1;

  static constexpr std::size_t kMagicAt = 0;
  static constexpr std::size_t kVersionAt = 8;          // u16
  static constexpr std::size_t kHeaderSizeAt = 10;      // u16, kHeaderSize
  static constexpr std::size_t kKindAt = 12;            // u8, ZEF_BackupKind
  static constexpr std::size_t kScopeAt = 13;           // u8, ZEF_BackupScope
  static constexpr std::size_t kFlagsAt = 14;           // u8, kFlag*
  static constexpr std::size_t kLayoutAt = 15;          // u8: HID upper layout; disk command mode
  static constexpr std::size_t kModelAt = 16;           // u32, the model code
  static constexpr std::size_t kFirmwareAt = 20;        // u32
  static constexpr std::size_t kCapacityAt = 24;        // u32
  static constexpr std::size_t kDataDateAt = 28;        // u32, the gps data stamp
  static constexpr std::size_t kCreatedAt = 32;         // u64, seconds since 1970 (UTC)
  static constexpr std::size_t kRegionCountAt = 40;     // u32
  static constexpr std::size_t kReserved44At = 44;      // u32, 0
  static constexpr std::size_t kDataBytesAt = 48;       // u64, the regions' lengths summed
  static constexpr std::size_t kPackageVersionAt = 56;  // u32, 0 when not known
  static constexpr std::size_t kReserved60At = 60;      // u32, 0
  static constexpr std::size_t kPackageDigestAt = 64;   // 32 bytes
  static constexpr std::size_t kPackageNameAt = 96;     // 128 bytes, zero padded
  static constexpr std::size_t kPackageNameSize = 128;
  static constexpr std::size_t kClientIdAt = 224;  // 256 bytes
  static constexpr std::size_t kClientIdSize = 256;
  static constexpr std::size_t kHeaderSize = 480;

  static constexpr std::uint8_t kFlagClientId = 0x01;
  static constexpr std::uint8_t kFlagPackage = 0x02;
  static constexpr std::uint8_t kKnownFlags = kFlagClientId | kFlagPackage;

  // One region record: the fixed part, then the name, then the bytes.
  static constexpr std::size_t kRegionKindAt = 0;      // u8, ZEF_BackupRegionKind
  static constexpr std::size_t kRegionNameSizeAt = 1;  // u8
  static constexpr std::size_t kRegionOptionAt = 2;    // u8: HID transfer option, 0 or 1
  static constexpr std::size_t kRegionReservedAt = 3;  // u8, 0
  static constexpr std::size_t kRegionAddressAt = 4;   // u32 (memory), 0 (file)
  static constexpr std::size_t kRegionLengthAt = 8;    // u64
  static constexpr std::size_t kRegionDigestAt = 16;   // 32 bytes: SHA-256 of the bytes
  static constexpr std::size_t kRegionFixedSize = 48;
  static constexpr std::size_t kRegionNameMax = 64;

  // The trailer: kEndMagic, then the SHA-256 of every byte before it.
  static constexpr std::size_t kTrailerSize = 40;

  static constexpr std::uint32_t kMaxRegions = 1024;
  // HID regions are restored sector by sector (erased, written, read back).
  static constexpr std::uint32_t kHidSector = 4096;
};

enum class ZEF_BackupKind : std::uint8_t { disk = 0, hid = 1 };
// What the regions cover: what an update would overwrite, or the whole memory.
enum class ZEF_BackupScope : std::uint8_t { update = 0, whole = 1 };
enum class ZEF_BackupRegionKind : std::uint8_t { memory = 1, file = 2 };

using ZEF_BackupClientId = std::array<std::uint8_t, ZEF_BackupFormat::kClientIdSize>;

// The package whose write the backup came before.
struct ZEF_BackupPackage {
  std::string name;           // its file name, at most 127 bytes
  std::uint32_t version = 0;  // the online index's version; 0 when not known
  ZEF_Sha256::Digest sha256{};
  bool operator==(const ZEF_BackupPackage&) const = default;
};

struct ZEF_BackupHeader {
  ZEF_BackupKind kind = ZEF_BackupKind::hid;
  ZEF_BackupScope scope = ZEF_BackupScope::update;
  // HID: the records were in the upper layout; disk: the drive was in command mode.
  bool layout = false;
  std::uint32_t model = 0;
  std::uint32_t firmware = 0;
  std::uint32_t capacity = 0;
  std::uint32_t dataDate = 0;
  std::uint64_t createdAt = 0;
  // The first 256 bytes of the client block; none for a device without one
  // (a file-mode disk device).
  std::optional<ZEF_BackupClientId> clientId;
  std::optional<ZEF_BackupPackage> package;
  bool operator==(const ZEF_BackupHeader&) const = default;
};

// One region as the writer is given it.
struct ZEF_BackupRegionIn {
  ZEF_BackupRegionKind kind = ZEF_BackupRegionKind::memory;
  std::uint32_t address = 0;  // memory
  // The HID transfer option it was read with and is written back with.
  std::uint8_t option = 0;
  // A file's name in the drive's root; for memory, a label shown to the user.
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// One region as the reader found it: its bytes are `length` bytes of the
// backup's buffer from `offset` (ZEF_Backup::bytes).
struct ZEF_BackupRegion {
  ZEF_BackupRegionKind kind = ZEF_BackupRegionKind::memory;
  std::uint32_t address = 0;
  std::uint8_t option = 0;
  std::string name;
  std::uint64_t length = 0;
  ZEF_Sha256::Digest sha256{};
  std::size_t offset = 0;
};

struct ZEF_Backup {
  ZEF_BackupHeader header;
  std::vector<ZEF_BackupRegion> regions;
  std::vector<std::uint8_t> file;  // the whole file as read
  std::span<const std::uint8_t> bytes(const ZEF_BackupRegion& region) const {
    return std::span(file).subspan(region.offset, static_cast<std::size_t>(region.length));
  }
  std::uint64_t dataBytes() const;
};

// Why a writer refuses regions (the same rules the reader checks).
[[nodiscard]] ZEF_Result<void> ZEF_Backup_checkRegions(const ZEF_BackupHeader& header,
                                                       std::span<const ZEF_BackupRegionIn> regions);

// The file's bytes; a failure when the regions break a rule of the format.
[[nodiscard]] ZEF_Result<std::vector<std::uint8_t>> ZEF_Backup_build(
    const ZEF_BackupHeader& header, std::span<const ZEF_BackupRegionIn> regions);

// The file starts like a backup (its magic); says nothing of the rest.
[[nodiscard]] bool ZEF_Backup_hasMagic(std::span<const std::uint8_t> start);

// Checks and reads a whole file's bytes (taken over).
[[nodiscard]] ZEF_Result<ZEF_Backup> ZEF_Backup_parse(std::vector<std::uint8_t> file);

// The largest backup file read or written.
std::uint64_t ZEF_Backup_maxBytes();

// Reads and checks only a backup file's header (a listing of backups): the
// regions, their digests and the trailer are not looked at.
[[nodiscard]] ZEF_Result<ZEF_BackupHeader> ZEF_Backup_readHeader(const std::filesystem::path& path);

// Reads and checks a backup file. The reason names what is wrong, not the file.
[[nodiscard]] ZEF_Result<ZEF_Backup> ZEF_Backup_read(const std::filesystem::path& path);

// Writes the file under a name of this process's own beside `path` and
// renames it into place once it is complete; nothing is left at `path` or
// beside it when that fails.
[[nodiscard]] ZEF_Result<void> ZEF_Backup_write(const std::filesystem::path& path,
                                                const ZEF_BackupHeader& header,
                                                std::span<const ZEF_BackupRegionIn> regions);

// The model code's characters up to its first zero byte ('?' for one that is
// not printable); "" for 0.
std::string ZEF_Backup_modelText(std::uint32_t code);
// The client id's brand code (its first four characters when they are
// printable), "blank" for an area of 0xFF, "none" without one, else its
// first four bytes in hexadecimal.
std::string ZEF_Backup_clientText(const std::optional<ZEF_BackupClientId>& id);

// "hid" or "disk".
std::string_view ZEF_Backup_kindName(ZEF_BackupKind kind);
// A file region's name that can be restored into a drive's root: 1..64
// printable ASCII characters, no separator, not "." or "..".
[[nodiscard]] bool ZEF_Backup_isFileName(std::string_view name);
