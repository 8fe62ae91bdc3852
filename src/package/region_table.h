// The 34 regions (provinces) that region point data is cut into. The region
// number is the index used by the plan's region marks, the profile's region
// preselection, the size estimates and the province choice. Each region has
// its name as the region entries of a package carry it (GBK, in a 20-byte
// zero-padded slot) and a pinyin label for the province choice's check boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "package/update_plan.h"

struct ProgramEntry;

inline constexpr std::size_t kZEF_RegionSlotSize = 20;

struct ZEF_Region {
  std::array<std::uint8_t, kZEF_RegionSlotSize> gbkName{};  // zero-padded
  std::array<char, kZEF_RegionSlotSize> pinyin{};           // zero-padded
};

// The table, built once on first use; region r is element r.
const std::array<ZEF_Region, kZEF_RegionCount>& ZEF_Region_table();

// Region r's name: GBK as stored, in UTF-8 for display, and its pinyin label.
// Empty for a number outside 0..33.
std::string_view ZEF_Region_gbkName(std::size_t r);
std::string ZEF_Region_utf8Name(std::size_t r);
std::string_view ZEF_Region_pinyin(std::size_t r);

// A region entry's stored name (zero-padded GBK) names region r, ignoring
// the case of ASCII letters (the bytes of a double-byte character compare
// exactly).
bool ZEF_Region_nameMatches(std::span<const std::uint8_t> storedName, std::size_t r);

// The regions to offer preselected: when at least one of the profile's 34
// preselection bytes is 0, the regions whose byte is non-zero, unless their
// sizes together exceed the limit; otherwise (or without a profile) none.
std::array<std::int32_t, kZEF_RegionCount> ZEF_Region_preselect(
    const ProgramEntry* profile, std::span<const std::uint32_t, kZEF_RegionCount> sizes,
    std::uint32_t limit);
