// What a disk device and its host share, apart from the command frames
// (disk_frame.h): the files in the drive's root through which they speak,
// their sizes, the settings page's check fields, and the vendor texts and
// marker files by which a drive is told. The disk machine and the disk
// simulator both read them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Files in the drive's root. A command-mode device presents its main sector,
// client-id sector and settings page as "main.dat", "apn.dat" and "set.dat"
// and takes every write as frames in "temp.bin"; a file-mode device has
// "upbuf.dat" and keeps each kind of data as a plain file.
inline constexpr std::string_view kZEF_DiskCommandFile = "temp.bin";
inline constexpr std::string_view kZEF_DiskUpbufFile = "upbuf.dat";
inline constexpr std::string_view kZEF_DiskMainFile = "main.dat";
inline constexpr std::string_view kZEF_DiskApnFile = "apn.dat";
inline constexpr std::string_view kZEF_DiskSettingsFile = "set.dat";
inline constexpr std::string_view kZEF_DiskDisplayFile = "oled.dat";
inline constexpr std::string_view kZEF_DiskVoiceFile = "voice.dat";
inline constexpr std::string_view kZEF_DiskRadarMuteFile = "radar.dat";
inline constexpr std::string_view kZEF_DiskGpsFile = "data.dat";
inline constexpr std::string_view kZEF_DiskTarnloCopyFile = "Tarnlo.exe";

// "upbuf.dat" with no update pending; the command guard there instead sends
// a file-mode device into its loader.
inline constexpr std::array<std::uint8_t, 5> kZEF_DiskUpbufIdle = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// "main.dat" and "apn.dat" are one memory sector each; "apn.dat" starts with
// the 256-byte client field, followed by as many bytes the device keeps.
inline constexpr std::size_t kZEF_DiskSectorSize = 4096;
inline constexpr std::size_t kZEF_DiskClientSize = 256;
// The settings page: a byte-sum of data bytes 0..110 at offset 0, the marker
// at page offset 111 (data bytes 107..110).
inline constexpr std::size_t kZEF_DiskSettingsSummed = 111;
inline constexpr std::size_t kZEF_DiskSettingsMarkerAt = 111;

// Vendor texts a drive's storage reports (compared after cleaning).
inline constexpr std::string_view kZEF_DiskVendorModeSwitch = "tolvetg";
inline constexpr std::string_view kZEF_DiskVendorJieli = "JL  DEVI";
inline constexpr std::string_view kZEF_DiskVendorQorv = "qorv";
// Written to a mode-switch device before its eject: it comes back speaking HID.
inline constexpr std::string_view kZEF_DiskTriggerFile = "1.txt";
// A dashcam's drive holds this file, starting with the record marker.
inline constexpr std::string_view kZEF_DiskDashcamMarkerFile = "info.bin";
