// The two device records that the package check works on: the device
// information (model, platform, memory size and where each data region lies)
// and the mobile-network access record. Every machine kind stores them the
// same way; the check takes copies of them into the update plan, changes the
// information for the profile it matched, and the writers send the copies back.
// The other device records (settings block, client block, the main settings
// sector that carries these two) belong to the device layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The 32-bit value that marks a stored record as valid.
inline constexpr std::uint32_t kZEF_RecordMarker = 0x12345678;

// The platform byte of the device information and the platform word of a
// device profile: which kind of machine, and for a HID machine which flash
// layout. A device or a profile may carry any other value too.
enum class ZEF_Platform : std::uint8_t { hidLower = 0, hidUpper = 1, disk = 2, dashcam = 3 };

constexpr std::uint8_t ZEF_Platform_code(ZEF_Platform p) { return static_cast<std::uint8_t>(p); }

struct ZEF_DeviceInfo {
  static constexpr std::size_t kSize = 231;

  // Offsets of the fields. Unnamed bytes are the device's own; the matching
  // clears some of them.
  static constexpr std::size_t kWord0At = 0;      // cleared by the matching
  static constexpr std::size_t kModelCodeAt = 4;  // 4 ASCII characters, 0 = no information
  static constexpr std::size_t kModelWordAt = 8;
  static constexpr std::size_t kByte12At = 12;  // cleared by the matching
  static constexpr std::size_t kWord13At = 13;  // cleared by the matching
  static constexpr std::size_t kByte17At = 17;  // cleared by the matching
  static constexpr std::size_t kHasTarnloCopyAt = 18;
  static constexpr std::size_t kAltVoiceAt = 19;
  static constexpr std::size_t kByte20At = 20;  // cleared by the matching
  static constexpr std::size_t kFlatGpsAt = 21;
  static constexpr std::size_t kVoiceCAt = 22;
  static constexpr std::size_t kGpsFormat2At = 23;
  static constexpr std::size_t kVoiceBankAt = 24;    // non-zero: voice stamp is the first word
  static constexpr std::size_t kWriteOptionAt = 25;  // zero: data regions go with option 1
  static constexpr std::size_t kSoundKind3At = 26;
  static constexpr std::size_t kPlatformAt = 27;
  static constexpr std::size_t kDisplayKindAt = 28;
  static constexpr std::size_t kKeepsApnAt = 29;
  static constexpr std::size_t kNoVoiceAt = 30;
  static constexpr std::size_t kCapacityAt = 59;
  static constexpr std::size_t kServerAddrAt = 63;
  static constexpr std::size_t kServerSizeAt = 67;
  static constexpr std::size_t kTarnloCopyAddrAt = 71;
  static constexpr std::size_t kTarnloCopySizeAt = 75;
  static constexpr std::size_t kVoiceAddrAt = 79;
  static constexpr std::size_t kVoiceSizeAt = 83;
  static constexpr std::size_t kRadarMuteAddrAt = 87;
  static constexpr std::size_t kRadarMuteSizeAt = 91;
  static constexpr std::size_t kGpsAddrAt = 95;
  static constexpr std::size_t kGpsSizeAt = 99;
  static constexpr std::size_t kAreaBaseAt = 103;
  static constexpr std::size_t kWord107At = 107;  // cleared by the layouts
  static constexpr std::size_t kUsedEndAt = 111;
  static constexpr std::size_t kTrackAddrAt = 115;
  static constexpr std::size_t kTrackSizeAt = 119;
  static constexpr std::size_t kDisplayAddrAt = 123;
  static constexpr std::size_t kDisplaySizeAt = 127;
  static constexpr std::size_t kDisplayStampAt = 131;
  static constexpr std::size_t kVoiceStampAt = 135;
  static constexpr std::size_t kRadarMuteStampAt = 139;
  static constexpr std::size_t kGpsStampAt = 143;  // seconds since 1970
  static constexpr std::size_t kMainSettingsAddrAt = 147;
  static constexpr std::size_t kMainSettingsSizeAt = 151;
  static constexpr std::size_t kClientIdAddrAt = 155;
  static constexpr std::size_t kClientIdSizeAt = 159;
  static constexpr std::size_t kSettingsBlockAddrAt = 163;
  static constexpr std::size_t kSettingsBlockSizeAt = 167;
  static constexpr std::size_t kWord171At = 171;  // cleared by the disk layout
  static constexpr std::size_t kWord175At = 175;  // cleared by the disk layout
  static constexpr std::size_t kMarkerAt = 227;

  std::array<std::uint8_t, kSize> bytes{};

  std::uint32_t word(std::size_t at) const;
  void setWord(std::size_t at, std::uint32_t value);
  std::uint8_t byte(std::size_t at) const { return at < kSize ? bytes[at] : 0; }
  void setByte(std::size_t at, std::uint8_t value) {
    if (at < kSize) bytes[at] = value;
  }

  std::uint32_t modelCode() const { return word(kModelCodeAt); }
  // The model code as text, ended early by a zero byte.
  std::string modelText() const;
  ZEF_Platform platform() const { return static_cast<ZEF_Platform>(bytes[kPlatformAt]); }
  void setPlatform(ZEF_Platform p) { bytes[kPlatformAt] = ZEF_Platform_code(p); }
  std::uint32_t capacity() const { return word(kCapacityAt); }
  std::uint32_t gpsStamp() const { return word(kGpsStampAt); }
  bool hasMarker() const { return word(kMarkerAt) == kZEF_RecordMarker; }

  friend bool operator==(const ZEF_DeviceInfo&, const ZEF_DeviceInfo&) = default;
};

struct ZEF_ApnRecord {
  static constexpr std::size_t kSize = 218;
  // The record's texts are the Settings dialog's business; the device layer
  // reads only the marker.
  static constexpr std::size_t kMarkerAt = 214;

  std::array<std::uint8_t, kSize> bytes{};

  bool hasMarker() const;

  friend bool operator==(const ZEF_ApnRecord&, const ZEF_ApnRecord&) = default;
};

// A record from exactly its size in bytes; shorter input gives a zeroed record
// with the bytes that are there.
ZEF_DeviceInfo ZEF_DeviceInfo_fromBytes(std::span<const std::uint8_t> data);
ZEF_ApnRecord ZEF_ApnRecord_fromBytes(std::span<const std::uint8_t> data);
