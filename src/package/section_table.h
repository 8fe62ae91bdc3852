// The 26 sections a package can hold, in the order of the trailer's locators.
// The trailer reader, the sections loader, the builder and `inspect` all name
// and treat sections through this one table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zef::package {

inline constexpr int kSectionCount = 26;

// The sections by name; the value is the section's locator position.
enum class Section : int {
  boot = 1,
  program,
  radarMute,
  voice,
  gpsData,
  tarnloCopy,
  voiceAlt,
  regionGps,
  voiceB,
  voiceBAlt,
  voiceC,
  voiceCAlt,
  gpsDataFlat,
  display1,
  voiceBankAlt,
  gpsData2,
  voiceBank,
  regionGps2,
  soundList,
  tarnloCopy2,
  countryGps,
  countryGps2,
  display2,
  display3,
  pointList,
  display4,
};

constexpr int ZEF_Section_number(Section s) { return static_cast<int>(s); }

// The boot code must fit the device's boot area.
inline constexpr std::uint32_t kBootSizeLimit = 32768;

struct SectionInfo {
  int index;                 // locator position, 1..26: the Section's value
  std::string_view name;     // the section's name in code, manifests and reports
  bool tea;                  // TEA-enciphered when the trailer's magic says so
  bool needsFormatVersion5;  // present only when the format version is greater than 4
  std::uint32_t sizeLimit;   // 0: no limit of its own

  constexpr Section id() const { return static_cast<Section>(index); }
};

inline constexpr std::array<SectionInfo, kSectionCount> kSections = {{
    {1, "boot", false, false, kBootSizeLimit},
    {2, "program", false, false, 0},
    {3, "radarMute", true, false, 0},
    {4, "voice", false, false, 0},
    {5, "gpsData", true, false, 0},
    {6, "tarnloCopy", false, false, 0},
    {7, "voiceAlt", false, true, 0},
    {8, "regionGps", true, false, 0},
    {9, "voiceB", false, false, 0},
    {10, "voiceBAlt", false, true, 0},
    {11, "voiceC", false, false, 0},
    {12, "voiceCAlt", false, true, 0},
    {13, "gpsDataFlat", true, false, 0},
    {14, "display1", false, false, 0},
    {15, "voiceBankAlt", false, false, 0},
    {16, "gpsData2", true, false, 0},
    {17, "voiceBank", false, false, 0},
    {18, "regionGps2", true, false, 0},
    {19, "soundList", false, false, 0},
    {20, "tarnloCopy2", false, false, 0},
    {21, "countryGps", false, false, 0},
    {22, "countryGps2", false, false, 0},
    {23, "display2", false, false, 0},
    {24, "display3", false, false, 0},
    {25, "pointList", false, false, 0},
    {26, "display4", false, false, 0},
}};

// The table lists the sections in locator order.
static_assert(kSections[ZEF_Section_number(Section::regionGps) - 1].name == "regionGps");
static_assert(kSections[kSectionCount - 1].id() == Section::display4);

}  // namespace zef::package

// The entry of locator n (1..26), or null.
const zef::package::SectionInfo* ZEF_Section_byIndex(int n);
inline const zef::package::SectionInfo& ZEF_Section_info(zef::package::Section s) {
  return zef::package::kSections[static_cast<std::size_t>(zef::package::ZEF_Section_number(s) - 1)];
}
// The entry named `name` (exact, case-sensitive), or null.
const zef::package::SectionInfo* ZEF_Section_byName(std::string_view name);
