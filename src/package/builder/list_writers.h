// The producer's sound list and point list sections.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "package/builder/point_encoder.h"
#include "package/sound_list.h"

struct SoundItemSpec {
  std::array<std::uint8_t, SoundItem::kNameSize> name{};
  std::array<std::uint8_t, SoundItem::kNameSize> displayName{};  // UTF-8
  std::uint8_t kind = 1;
  std::vector<std::uint8_t> data;  // usually a voice bank
};

// The marked list form: marker, count, the item headers, then each item's
// data back to back. Empty with a reason in `error` when it would not fit
// 32-bit offsets.
std::vector<std::uint8_t> ZEF_Builder_soundList(const std::vector<SoundItemSpec>& items,
                                                std::string* error);

struct PointListItemSpec {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  PointSpec point;
};

struct PointListSpec {
  std::uint32_t stamp = 0;
  std::uint32_t word = 0;         // stored, not kept by the reader
  std::uint32_t recordSize = 20;  // the two words and a 12-byte block record at least
  std::vector<PointListItemSpec> items;
};

std::vector<std::uint8_t> ZEF_Builder_pointList(const PointListSpec& recipe, std::string* error);
