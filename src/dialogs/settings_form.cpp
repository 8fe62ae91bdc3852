/*
 * Turns a 256-byte settings block into a form of band boxes and a time-zone item, and writes the
 * user's changes back. ZEF_SettingsDialog_build reads the block through addBands, timeZone and
 * zoneItem, and collect later puts the form's values into the same places. The two directions must
 * agree on the mask bit of each entry and on which byte holds the zone. Blocks of other versions
 * get a title only and are never written.
 */
#include "dialogs/settings_form.h"

#include <algorithm>
#include <cstdio>

#include "zef_common/bytes.h"
#include "zef_common/str.h"

namespace {

using Fields = ZEF_SettingsFields;

constexpr int kColumnX = 20;
constexpr int kColumnStep = 190;
constexpr int kRowY = 15;
constexpr int kRowStep = 35;
constexpr int kVisibleColumns = 2;

// Bytes from 0x80 up become negative: 0xFF gives -1, which addBands treats as a count of 0.
int signedByte(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace

std::u16string ZEF_SettingsDialog_title(const std::string& modelText, std::uint32_t bootNumber) {
  std::string title = "Setting";
  if (!modelText.empty()) title += "   " + modelText;
  if (bootNumber != 0) title += "   Boot:" + std::to_string(bootNumber);
  return ZEF_Str_toWide(title);
}

std::vector<ZEF_BandBox> ZEF_SettingsDialog_addBands(std::span<const std::uint8_t, 256> block) {
  std::vector<ZEF_BandBox> boxes;
  // The room for entries is shared by all bands, (256 - 115) / 4 = 35 in total. The last pair then
  // starts at 115 + 4 * 34 = 251 and ends at byte 254, inside the block.
  std::size_t left = Fields::kMaxEntries;
  for (const ZEF_Band& band : kZEF_Bands) {
    const int stored = signedByte(block[band.countAt]);
    const std::size_t count = std::min<std::size_t>(stored > 0 ? stored : 0, left);
    left -= count;
    for (std::size_t k = 1; k <= count; ++k) {
      // The entry number runs on across the bands, while k starts again at 1 in each. It selects
      // the frequency pair, the mask bit, the id and the place.
      const auto i = static_cast<int>(boxes.size());
      const std::size_t pairAt = Fields::kPairsAt + Fields::kPairSize * boxes.size();
      const unsigned lower = zef::bytes::loadLe16(block.data() + pairAt);
      const unsigned upper = zef::bytes::loadLe16(block.data() + pairAt + 2);
      std::string label = band.name;
      if (count > 1) {
        label += std::to_string(k);
        label += " Band";
        if (lower > 1) {
          char range[48];
          // Thousands go before the point and the rest after it, padded to three digits: 24050
          // gives 24.050.
          std::snprintf(range, sizeof range, "%u.%03u~%u.%03u", lower / 1000, lower % 1000,
                        upper / 1000, upper % 1000);
          label += range;
        }
      } else {
        label += " Band";
      }
      ZEF_BandBox box;
      box.entry = i;
      box.id = kZEF_SettingsBandIdBase + i;
      // Columns of seven; the first two are where the dialog puts them.
      box.x = kColumnX + kColumnStep * (i / kZEF_SettingsBandRows);
      box.y = kRowY + kRowStep * (i % kZEF_SettingsBandRows);
      box.label = std::move(label);
      // Entry 10 is bit 2 of mask byte 24 + 1 = 25.
      box.checked =
          ((block[Fields::kBandMaskAt + static_cast<std::size_t>(i) / 8] >> (i % 8)) & 1) != 0;
      boxes.push_back(std::move(box));
    }
  }
  return boxes;
}

int ZEF_SettingsDialog_timeZone(std::span<const std::uint8_t, 256> block) {
  if ((block[Fields::kZoneModeAt] & Fields::kZoneInBitsFlag) != 0) {
    const int bits = block[Fields::kZoneBitsAt] & Fields::kZoneBitsMask;
    // Sign extension of a five-bit number: 20 becomes 20 - 32 = -12, and 8 stays 8.
    return bits >= 16 ? bits - 32 : bits;
  }
  return signedByte(block[Fields::kZoneAt]);
}

int ZEF_SettingsDialog_zoneItem(int zone) {
  // Zone 8 is item 20. Zone 12 would be item 24, past the last one, and gives -1.
  const int item = zone - kZEF_SettingsZoneFirst;
  return item >= 0 && item < kZEF_SettingsZoneItems ? item : -1;
}

std::string ZEF_SettingsDialog_zoneText(int item) {
  return std::to_string(item + kZEF_SettingsZoneFirst);
}

ZEF_SettingsForm ZEF_SettingsDialog_build(const ZEF_SettingsChoice& choice) {
  ZEF_SettingsForm form;
  form.title = ZEF_SettingsDialog_title(choice.modelText, choice.bootNumber);
  form.version5 = choice.version == 5;
  if (!form.version5) return form;
  const std::span<const std::uint8_t, 256> block(choice.block);
  form.bands = ZEF_SettingsDialog_addBands(block);
  // True from the 15th entry on, as two columns of seven hold 14.
  form.bandsScroll = form.bands.size() > kVisibleColumns * kZEF_SettingsBandRows;
  form.zoneItem = ZEF_SettingsDialog_zoneItem(ZEF_SettingsDialog_timeZone(block));
  return form;
}

int ZEF_SettingsDialog_collect(const ZEF_SettingsForm& form, ZEF_SettingsChoice& choice) {
  if (!form.version5 || choice.version != 5) return 0;
  auto& block = choice.block;
  for (const ZEF_BandBox& box : form.bands) {
    // The mask has 16 * 8 = 128 bits, and an entry outside them would change bytes of other
    // fields.
    if (box.entry < 0 || static_cast<std::size_t>(box.entry) >= Fields::kBandMaskSize * 8) continue;
    std::uint8_t& byte = block[Fields::kBandMaskAt + static_cast<std::size_t>(box.entry) / 8];
    const auto bit = static_cast<std::uint8_t>(1u << (box.entry % 8));
    byte = box.checked ? static_cast<std::uint8_t>(byte | bit)
                       : static_cast<std::uint8_t>(byte & ~bit);
  }
  if (form.zoneItem >= 0 && form.zoneItem < kZEF_SettingsZoneItems) {
    const int zone = form.zoneItem + kZEF_SettingsZoneFirst;
    // The same flag that timeZone reads picks the byte to write, so the new zone is found again on
    // the next read.
    if ((block[Fields::kZoneModeAt] & Fields::kZoneInBitsFlag) != 0) {
      std::uint8_t& bits = block[Fields::kZoneBitsAt];
      // The upper three bits of the byte are kept. Zone -12 is 0xF4 as a byte, and its low five
      // bits are 0x14, which timeZone reads back as -12.
      bits = static_cast<std::uint8_t>((bits & ~Fields::kZoneBitsMask) |
                                       (static_cast<std::uint8_t>(zone) & Fields::kZoneBitsMask));
    } else {
      block[Fields::kZoneAt] = static_cast<std::uint8_t>(zone);
    }
  }
  return 1;
}
