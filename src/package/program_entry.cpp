/*
 * Builds the default record of a device profile and reads fields out of it. The record is one flat
 * byte array, so numbers go through little-endian loads and stores at fixed offsets, whatever the
 * host's byte order.
 */
#include "package/program_entry.h"

#include <algorithm>
#include <cstring>

#include "package/device_records.h"
#include "zef_common/bytes.h"

std::array<std::uint8_t, ProgramEntry::kSize> ProgramEntry::defaults() {
  std::array<std::uint8_t, kSize> b{};
  auto ones = [&b](std::size_t at, std::size_t size) {
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), size, std::uint8_t{0xFF});
  };
  zef::bytes::storeLe32(b.data() + kPlatformAt, ZEF_Platform_code(ZEF_Platform::hidUpper));
  zef::bytes::storeLe32(b.data() + kGpsFormat2At, 1);
  zef::bytes::storeLe32(b.data() + kVoiceBankAt, 1);
  zef::bytes::storeLe32(b.data() + kWriteOptionAt, 1);
  b[kRadarMuteAt] = 1;
  ones(kRegionPreselectAt, kRegionPreselectSize);
  ones(kTypeFilterAt, kTypeFilterSize);
  ones(kVoiceFilter10000At, kVoiceFilter10000Size);
  ones(kVoiceFilter20000At, kVoiceFilter20000Size);
  ones(kVoiceFilter30000At, kVoiceFilter30000Size);
  ones(kVoiceFilter40000At, kVoiceFilter40000Size);
  ones(kVoiceFilter800At, kVoiceFilter800Size);
  ones(kVoiceFilter50000At, kVoiceFilter50000Size);
  return b;
}

std::uint32_t ProgramEntry::word(std::size_t at) const { return zef::bytes::le32(bytes, at); }

void ProgramEntry::setWord(std::size_t at, std::uint32_t value) {
  zef::bytes::setLe32(bytes, at, value);
}

std::string ProgramEntry::modelText() const {
  return std::string(reinterpret_cast<const char*>(bytes.data() + kModelCodeAt), 4);
}

std::string_view ProgramEntry::toolBundleUrl() const {
  const char* p = reinterpret_cast<const char*>(bytes.data() + kToolBundleUrlAt);
  // An address that fills the whole field needs no terminating zero, as strnlen stops at the
  // field's end. The view points into `bytes`, so it must not outlive the entry.
  return std::string_view(p, strnlen(p, kToolBundleUrlSize));
}

std::uint32_t ZEF_Program_modelCode(std::string_view text) {
  // Loaded in the same byte order as the stored field, so the words compare directly: "AB" gives
  // 0x00004241. Text past four characters is ignored.
  std::uint8_t b[4] = {};
  std::memcpy(b, text.data(), std::min<std::size_t>(text.size(), 4));
  return zef::bytes::loadLe32(b);
}
