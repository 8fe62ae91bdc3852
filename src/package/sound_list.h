// The sound list: the voice sets a package offers for the user's choice, each
// a named item with a kind and its voice bank data. A section that does not
// start with the list marker is one unnamed item of kind 3 holding the whole
// section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct SoundItem {
  static constexpr std::size_t kNameSize = 100;

  std::array<std::uint8_t, kNameSize> name{};         // zero-padded, as stored
  std::array<std::uint8_t, kNameSize> displayName{};  // UTF-8, matched against the chosen sound
  std::uint8_t kind = 0;
  std::uint32_t dataOffset = 0;  // as stored, from the section start
  std::uint32_t dataSize = 0;    // as stored; `data` is what was actually there
  std::vector<std::uint8_t> data;

  std::string_view nameText() const;
  std::string_view displayNameText() const;
};

struct SoundList {
  // The stored list form: the header, the item headers, the item data at
  // the offsets the item headers give.
  static constexpr std::uint32_t kMarker = 0x12345678u;
  struct Header {
    static constexpr std::size_t kMarkerAt = 0;
    static constexpr std::size_t kCountAt = 4;
    static constexpr std::size_t kSize = 8;
  };
  struct ItemHeader {
    static constexpr std::size_t kNameAt = 0;
    static constexpr std::size_t kDisplayNameAt = 100;
    static constexpr std::size_t kKindAt = 200;
    static constexpr std::size_t kDataOffsetAt = 201;
    static constexpr std::size_t kDataSizeAt = 205;
    static constexpr std::size_t kSize = 209;
  };
  // The single item of an unmarked section.
  static constexpr std::uint8_t kWholeSectionKind = 3;
  // "全部" in GBK.
  static constexpr std::array<std::uint8_t, 4> kWholeSectionName = {0xC8, 0xAB, 0xB2, 0xBF};

  std::vector<SoundItem> items;
};

// Parses a whole `soundList` section into `out` (cleared first). Returns
// false, with no items, when the item headers it announces do not lie inside
// the section. An item whose data does not lie inside the section keeps no
// data.
[[nodiscard]] bool ZEF_SoundList_parse(std::span<const std::uint8_t> section, SoundList* out);

// Text of a zero-padded name field up to its first zero.
std::string_view ZEF_Package_fieldText(std::span<const std::uint8_t> field);
