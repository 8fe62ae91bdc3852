// One device profile of a package's program directory: the model code, the
// firmware image, the platform, flash layout sizes, the feature flags that
// choose among the other sections, the default filters and the tool bundle
// address. The stored entry is a prefix of the 756-byte in-memory layout;
// bytes not stored keep the defaults below. The image is held apart from the
// record bytes (its field at offset 12 stays zero).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ProgramEntry {
  static constexpr std::size_t kSize = 756;

  // Offsets of the record's fields.
  static constexpr std::size_t kModelCodeAt = 0;    // 4 ASCII characters, compared as one word
  static constexpr std::size_t kImageOffsetAt = 4;  // relative to the program section
  static constexpr std::size_t kImageSizeAt = 8;
  static constexpr std::size_t kImageBufferAt = 12;  // in memory only; always 0 here
  static constexpr std::size_t kServerSizeAt = 16;
  static constexpr std::size_t kAltVoiceAt = 20;
  static constexpr std::size_t kDeviceWordAt = 24;  // copied into the device information
  static constexpr std::size_t kPlatformAt = 28;
  static constexpr std::size_t kVoiceCAt = 32;
  static constexpr std::size_t kFlatGpsAt = 36;
  static constexpr std::size_t kEraseFlagAt = 40;
  static constexpr std::size_t kTrackSizeAt = 44;
  static constexpr std::size_t kApnRecordAt = 48;
  static constexpr std::size_t kDisplayKindAt = 52;  // one byte
  static constexpr std::size_t kGpsFormat2At = 56;
  static constexpr std::size_t kVoiceBankAt = 60;
  static constexpr std::size_t kWriteOptionAt = 64;
  static constexpr std::size_t kSoundKind3At = 68;
  static constexpr std::size_t kNoVoiceAt = 72;
  static constexpr std::size_t kUninterpretedAt = 76;
  static constexpr std::size_t kUninterpretedSize = 140;
  static constexpr std::size_t kImageReadAt = 216;  // in memory only
  static constexpr std::size_t kRadarMuteAt = 220;  // one byte
  static constexpr std::size_t kRegionPreselectAt = 221;
  static constexpr std::size_t kRegionPreselectSize = 34;
  static constexpr std::size_t kTypeFilterAt = 255;
  static constexpr std::size_t kTypeFilterSize = 16;
  static constexpr std::size_t kVoiceFilter10000At = 271;
  static constexpr std::size_t kVoiceFilter10000Size = 50;
  static constexpr std::size_t kVoiceFilter20000At = 321;
  static constexpr std::size_t kVoiceFilter20000Size = 10;
  static constexpr std::size_t kVoiceFilter30000At = 331;
  static constexpr std::size_t kVoiceFilter30000Size = 100;
  static constexpr std::size_t kVoiceFilter40000At = 431;
  static constexpr std::size_t kVoiceFilter40000Size = 100;
  static constexpr std::size_t kVoiceFilter800At = 531;
  static constexpr std::size_t kVoiceFilter800Size = 25;
  static constexpr std::size_t kToolBundleUrlAt = 556;
  static constexpr std::size_t kToolBundleUrlSize = 100;  // zero-terminated
  static constexpr std::size_t kVoiceFilter50000At = 656;
  static constexpr std::size_t kVoiceFilter50000Size = 100;

  // The record, laid out as above. Starts with the defaults.
  std::array<std::uint8_t, kSize> bytes = defaults();
  // The firmware image, stored rolling-XOR scrambled and kept so; empty
  // unless imageRead().
  std::vector<std::uint8_t> image;

  // The record of an entry that stores nothing: zero, with the documented
  // defaults (platform 1, format 2, voice bank, write option, radar mute and
  // every filter byte 0xFF).
  static std::array<std::uint8_t, kSize> defaults();

  std::span<const std::uint8_t, kSize> view() const { return bytes; }
  std::uint32_t word(std::size_t at) const;
  void setWord(std::size_t at, std::uint32_t value);

  std::uint32_t modelCode() const { return word(kModelCodeAt); }
  // The model code as its 4 characters (not cut at a zero).
  std::string modelText() const;
  std::uint32_t imageOffset() const { return word(kImageOffsetAt); }
  std::uint32_t imageSize() const { return word(kImageSizeAt); }
  std::uint32_t serverSize() const { return word(kServerSizeAt); }
  bool altVoice() const { return word(kAltVoiceAt) != 0; }
  std::uint32_t deviceWord() const { return word(kDeviceWordAt); }
  std::uint32_t platform() const { return word(kPlatformAt); }
  bool voiceC() const { return word(kVoiceCAt) != 0; }
  bool flatGps() const { return word(kFlatGpsAt) != 0; }
  bool eraseFlag() const { return word(kEraseFlagAt) != 0; }
  std::uint32_t trackSize() const { return word(kTrackSizeAt); }
  bool apnRecord() const { return word(kApnRecordAt) != 0; }
  std::uint8_t displayKind() const { return bytes[kDisplayKindAt]; }
  bool gpsFormat2() const { return word(kGpsFormat2At) != 0; }
  bool voiceBank() const { return word(kVoiceBankAt) != 0; }
  std::uint32_t writeOption() const { return word(kWriteOptionAt); }
  bool soundKind3() const { return word(kSoundKind3At) != 0; }
  bool noVoice() const { return word(kNoVoiceAt) != 0; }
  bool imageRead() const { return word(kImageReadAt) != 0; }
  bool radarMute() const { return bytes[kRadarMuteAt] != 0; }
  std::span<const std::uint8_t> regionPreselect() const {
    return field(kRegionPreselectAt, kRegionPreselectSize);
  }
  std::span<const std::uint8_t> typeFilter() const { return field(kTypeFilterAt, kTypeFilterSize); }
  // The tool bundle address up to its terminating zero (or the whole field).
  std::string_view toolBundleUrl() const;

  std::span<const std::uint8_t> field(std::size_t at, std::size_t size) const {
    return std::span<const std::uint8_t>(bytes).subspan(at, size);
  }
};

// A model code from its 4 characters (shorter texts are zero-padded).
std::uint32_t ZEF_Program_modelCode(std::string_view text);
