// "info.bin" in a dashcam's drive root: the record marker, then ten 32-bit
// little-endian values that fill the device information (model, and the
// stamp and size of each kind of data the dashcam holds). It is all the
// dashcam tells of itself; its memory size comes from the vendor tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "package/device_records.h"

inline constexpr std::string_view kZEF_AitInfoFile = "info.bin";

struct ZEF_AitInfoRecord {
  static constexpr std::size_t kSize = 44;
  static constexpr std::size_t kMarkerAt = 0;
};

// One value of the file and the information field it fills.
struct ZEF_AitInfoField {
  std::size_t fileAt;
  std::size_t infoAt;
  std::string_view name;  // as tarnlo-cli shows it
};

// In file order.
inline constexpr ZEF_AitInfoField kZEF_AitInfoFields[] = {
    {4, ZEF_DeviceInfo::kModelCodeAt, "model"},
    {8, ZEF_DeviceInfo::kModelWordAt, "modelWord"},
    {12, ZEF_DeviceInfo::kDisplayStampAt, "displayStamp"},
    {16, ZEF_DeviceInfo::kDisplaySizeAt, "displaySize"},
    {20, ZEF_DeviceInfo::kVoiceStampAt, "voiceStamp"},
    {24, ZEF_DeviceInfo::kVoiceSizeAt, "voiceSize"},
    {28, ZEF_DeviceInfo::kRadarMuteStampAt, "radarMuteStamp"},
    {32, ZEF_DeviceInfo::kRadarMuteSizeAt, "radarMuteSize"},
    {36, ZEF_DeviceInfo::kGpsStampAt, "gpsStamp"},
    {40, ZEF_DeviceInfo::kGpsSizeAt, "gpsSize"},
};

// Sets the platform byte to the dashcam's, then takes the values the bytes
// hold: false (nothing else changed) unless they begin with the marker; a
// value past the end of short bytes leaves its field as it was.
[[nodiscard]] bool ZEF_Ait_parseInfo(std::span<const std::uint8_t> bytes, ZEF_DeviceInfo& info);
// The same for the file (its first kSize bytes); false when it does not open.
// Only a plain file is read: a FIFO, a device, a folder or a link at the
// name is refused at once, never waited on, and *why (when given) says so
// ("info.bin is not a plain file: refused"); empty when the file was read.
[[nodiscard]] bool ZEF_Ait_readInfoFile(const std::filesystem::path& file, ZEF_DeviceInfo& info,
                                        std::string* why = nullptr);
