// Whole gps data sections in and out of a PointSet. The parser reads the
// section layouts a package may hold (format 2 with a version header, format 2
// without one, and the two older layouts) from untrusted bytes; the writers
// produce the two output formats the devices read: format 1 (raw 12-byte
// records, rolling-XOR scrambled) and format 2 (block records with an
// optional index and extras block).
#pragma once

#include <cstdint>
#include <span>

#include "package/point_set.h"

inline constexpr std::uint32_t kPointExtrasMagic = 0x12345678;
// Word 1 of the older layout that names its record size.
inline constexpr std::uint32_t kPointSizedLayoutMark = 0xFFFFFFFF;
// The device memory the format 2 index buckets are cut for.
inline constexpr std::uint32_t kPointIndexBudget = 307200;

// Format 2 version header: nine little-endian words.
namespace point_header {
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kStamp = 4;
inline constexpr std::size_t kDate = 8;
inline constexpr std::size_t kCount = 12;
inline constexpr std::size_t kRecordSize = 16;
inline constexpr std::size_t kFlags = 20;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kIndexOffset = 28;
inline constexpr std::size_t kExtrasOffset = 32;
inline constexpr std::uint32_t kSize = 36;
}  // namespace point_header

// Flags word of format 2: records block-scrambled, and the 9-byte base.
inline constexpr std::uint32_t kPointFlagScrambled = 1;
inline constexpr std::uint32_t kPointFlagShort = 2;

// The date word of format 2: year * 10000 + month * 100 + day of the stamp.
std::uint32_t ZEF_PointFormat_dateWord(std::uint32_t stamp);

// Parses a whole (already descrambled and deciphered) gps data section into
// the set, which is cleared first. `format2` picks the block-form layouts. A
// count larger than the data holds is cut to what it holds. 1 on success; 0,
// with the set cleared, when memory runs out or the header cannot describe
// any records (data shorter than the header, records starting past the end,
// a record size below the base form).
int ZEF_PointSet_parse(std::span<const std::uint8_t> data, PointSet* set,
                       const PointTypeFilter* filter, bool format2);

// Sort the set and write an output format. A new ZEF_Mem_alloc block the
// caller frees with ZEF_Mem_free, its size in *sizeOut; null on failure.
std::uint8_t* ZEF_PointSet_toFormat1(PointSet* set, std::uint32_t* sizeOut);
std::uint8_t* ZEF_PointSet_toFormat2(PointSet* set, std::uint32_t* sizeOut);
