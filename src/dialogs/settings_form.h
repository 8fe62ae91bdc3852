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

// The controls 700 to 716, in the order they are made; most stay hidden.
enum class ZEF_SettingsControlKind { check, label, list, edit, centredEdit };
struct ZEF_SettingsControl {
  int id;
  ZEF_SettingsControlKind kind;
  const char* text;
  int x, y, width, height;  // a list's height counts its open drop-down
  bool shown;
};
inline constexpr ZEF_SettingsControl kZEF_SettingsControls[] = {
    {700, ZEF_SettingsControlKind::check, "Radar Frequency display", 30, 280, 180, 20, false},
    {701, ZEF_SettingsControlKind::check, "12 hours to make", 240, 280, 180, 20, false},
    {702, ZEF_SettingsControlKind::check, "Miles Per Hour", 450, 280, 180, 20, false},
    {703, ZEF_SettingsControlKind::label, kZEF_SettingsZoneLabel, 400, 18, 165, 20, true},
    {704, ZEF_SettingsControlKind::list, "", 570, 15, 60, 500, true},
    {705, ZEF_SettingsControlKind::label, "Daytime screen start time(3~10)", 400, 54, 165, 20,
     false},
    {706, ZEF_SettingsControlKind::centredEdit, "", 570, 53, 60, 22, false},
    {707, ZEF_SettingsControlKind::label, "Nighttime screen start time(15~23)", 400, 91, 165, 20,
     false},
    {708, ZEF_SettingsControlKind::centredEdit, "", 570, 90, 60, 22, false},
    {709, ZEF_SettingsControlKind::label, "Company", 370, 145, 97, 20, false},
    {710, ZEF_SettingsControlKind::list, "", 470, 142, 165, 500, false},
    {711, ZEF_SettingsControlKind::label, "APN", 370, 182, 97, 20, false},
    {712, ZEF_SettingsControlKind::edit, "", 470, 180, 165, 22, false},
    {713, ZEF_SettingsControlKind::label, "User", 370, 217, 97, 20, false},
    {714, ZEF_SettingsControlKind::edit, "", 470, 215, 165, 22, false},
    {715, ZEF_SettingsControlKind::label, "Password", 370, 252, 97, 20, false},
    {716, ZEF_SettingsControlKind::edit, "", 470, 250, 165, 22, false},
};
inline constexpr int kZEF_SettingsOkRect[] = {275, 310, 100, 30};

// When the bands scroll (ZEF_SettingsForm::bandsScroll) they sit in this
// area, left of the time zone and above the hidden row, and scroll sideways.
struct ZEF_SettingsArea {
  int x, y, width, height;
};
inline constexpr ZEF_SettingsArea kZEF_SettingsBandArea = {5, 5, 395, 265};
// A band label wider than its box takes the room up to the next column,
// and a smaller font (down to this many pixels) where even that is not
// enough, so that it is never cut.
inline constexpr int kZEF_SettingsBandRoom = 186;
inline constexpr int kZEF_SettingsBandSmallestPixels = 10;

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
