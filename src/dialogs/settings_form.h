// The Settings dialog without a window: its title, the band check boxes
// (label, place, state and mask bit of each entry), the time-zone list, and
// what OK writes back into the copy of the settings block.
//
// OK writes only what the user can change: the band mask bits of the boxes
// shown and, when an item of the zone list is selected, the time zone. The
// hidden controls (frequency display, 12-hour clock, miles per hour, screen
// hours, the APN texts) change nothing, and neither does a stored zone
// outside -12..11 that the user leaves unselected: an OK with nothing
// touched gives back the block and the APN record byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/window_layer.h"

// Where the dialog's fields sit in a settings block of version 5.
struct ZEF_SettingsFields {
  static constexpr std::size_t kFlagsAt = 16;
  static constexpr std::size_t kZoneModeAt = 17;
  static constexpr std::uint8_t kZoneInBitsFlag = 0x80;  // the zone is byte 18's low bits
  static constexpr std::size_t kZoneBitsAt = 18;
  static constexpr std::uint8_t kZoneBitsMask = 0x1F;
  static constexpr std::size_t kBandMaskAt = 24;
  static constexpr std::size_t kBandMaskSize = 16;
  static constexpr std::size_t kZoneAt = 93;
  static constexpr std::size_t kPairsAt = 115;  // lower and upper MHz, u16 each, per entry
  static constexpr std::size_t kPairSize = 4;
  // The frequency pairs that lie inside the block; the mask holds 128 bits.
  static constexpr std::size_t kMaxEntries = (256 - kPairsAt) / kPairSize;
};

inline constexpr std::size_t kZEF_BandCount = 12;

// The bands in entry order, and the block byte that holds each one's count.
struct ZEF_Band {
  const char* name;
  std::size_t countAt;
};
inline constexpr std::array<ZEF_Band, kZEF_BandCount> kZEF_Bands = {{
    {"X", 19},
    {"Ku", 20},
    {"K", 21},
    {"Ka", 22},
    {"Laser", 23},
    {"St", 44},
    {"MtrCd", 45},
    {"MtrCt", 46},
    {"TFS", 40},
    {"INS", 41},
    {"SNG", 42},
    {"LSNG", 43},
}};

// The dialog's controls.
inline constexpr int kZEF_SettingsWidth = 650;
inline constexpr int kZEF_SettingsHeight = 390;
inline constexpr int kZEF_SettingsBandIdBase = 100;
inline constexpr int kZEF_SettingsZoneLabelId = 703;
inline constexpr int kZEF_SettingsZoneListId = 704;
inline constexpr int kZEF_SettingsOkId = 800;
inline constexpr int kZEF_SettingsBandWidth = 180;
inline constexpr int kZEF_SettingsBandHeight = 20;
inline constexpr int kZEF_SettingsBandRows = 7;
inline constexpr int kZEF_SettingsZoneFirst = -12;
inline constexpr int kZEF_SettingsZoneItems = 24;
inline constexpr char kZEF_SettingsZoneLabel[] = "Time Zone-12~11";
inline constexpr char kZEF_SettingsOkText[] = "OK";

// One band entry's check box.
struct ZEF_BandBox {
  int entry = 0;  // bit in the mask, index of the frequency pair
  int id = 0;     // 100 + entry
  int x = 0;      // in the dialog, or in the band area when it scrolls
  int y = 0;
  std::string label;
  bool checked = false;
};

struct ZEF_SettingsForm {
  std::u16string title;
  bool version5 = false;
  std::vector<ZEF_BandBox> bands;
  // More than two columns of entries: they sit in a band area that scrolls
  // sideways instead of on top of one another.
  bool bandsScroll = false;
  int zoneItem = -1;  // the selected item of the zone list, -1: none
};

// "Setting", then "   " and the model text when there is one, then "   Boot:%d"
// when the boot number is not 0.
std::u16string ZEF_SettingsDialog_title(const std::string& modelText, std::uint32_t bootNumber);

// The band boxes of a version 5 block. Negative counts count 0; entries past
// what the frequency pairs hold (35) are left out.
std::vector<ZEF_BandBox> ZEF_SettingsDialog_addBands(std::span<const std::uint8_t, 256> block);

// The stored time zone: byte 18's low five bits as a signed number when byte
// 17 bit 7 is set, else the signed byte 93.
int ZEF_SettingsDialog_timeZone(std::span<const std::uint8_t, 256> block);
// The zone list's item for a zone, -1 outside -12..11.
int ZEF_SettingsDialog_zoneItem(int zone);
// The text of zone list item k ("-12" … "11").
std::string ZEF_SettingsDialog_zoneText(int item);

// The form for the copies as the task hands them over.
ZEF_SettingsForm ZEF_SettingsDialog_build(const ZEF_SettingsChoice& choice);

// OK: writes the form's band states and selected zone into the block copy.
// 1 when the block is of version 5 (something to store), else 0.
int ZEF_SettingsDialog_collect(const ZEF_SettingsForm& form, ZEF_SettingsChoice& choice);
