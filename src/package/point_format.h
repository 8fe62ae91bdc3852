// Whole gps data sections in and out of a PointSet. The parser reads the
// section layouts a package may hold (format 2 with a version header, format 2
// without one, and the two older layouts) from untrusted bytes; the writers
// produce the two output formats the devices read: format 1 (raw 12-byte
// records, rolling-XOR scrambled) and format 2 (block records with an
// optional index and extras block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "package/point_set.h"

// The device memory the format 2 index buckets are cut for.
inline constexpr std::uint32_t kPointIndexBudget = 307200;

// The headers a gps data section may begin with. A first word of 1 or 2 is
// the version of the nine-word header; any other first word is a stamp.
struct GpsVersionedHeader {
  static constexpr std::size_t kVersionAt = 0;
  static constexpr std::size_t kStampAt = 4;
  static constexpr std::size_t kDateAt = 8;
  static constexpr std::size_t kCountAt = 12;
  static constexpr std::size_t kRecordSizeAt = 16;
  static constexpr std::size_t kFlagsAt = 20;
  static constexpr std::size_t kHeaderSizeAt = 24;  // where the records start
  static constexpr std::size_t kIndexOffsetAt = 28;
  static constexpr std::size_t kExtrasOffsetAt = 32;
  static constexpr std::uint32_t kSize = 36;
};
// Format 2 without a version header; block records.
struct GpsPlainHeader {
  static constexpr std::size_t kStampAt = 0;
  static constexpr std::size_t kDateAt = 4;
  static constexpr std::size_t kRecordSizeAt = 8;
  static constexpr std::size_t kCountAt = 12;
  static constexpr std::uint32_t kSize = 16;
};
// The older layout that names its record size; raw records.
struct GpsSizedHeader {
  static constexpr std::size_t kStampAt = 0;
  static constexpr std::size_t kMarkAt = 4;
  static constexpr std::size_t kFreeWordAt = 8;  // not read
  static constexpr std::size_t kRecordSizeAt = 12;
  static constexpr std::size_t kCountAt = 16;
  static constexpr std::uint32_t kSize = 20;
  static constexpr std::uint32_t kMark = 0xFFFFFFFF;
};
// The oldest layout, also output format 1: stamp and count, raw 12-byte records.
struct GpsStampCountHeader {
  static constexpr std::size_t kStampAt = 0;
  static constexpr std::size_t kCountAt = 4;
  static constexpr std::uint32_t kSize = 8;
};

// The index block of format 2: a count, then one entry per bucket.
struct GpsIndexBlock {
  static constexpr std::size_t kCountAt = 0;
  static constexpr std::uint32_t kHeaderSize = 4;
  static constexpr std::size_t kFirstCoordinateAt = 0;  // coordinate 2 of its first point
  static constexpr std::size_t kLastCoordinateAt = 4;   // and of its last
  static constexpr std::size_t kFirstPointAt = 8;
  static constexpr std::size_t kPointCountAt = 12;
  static constexpr std::uint32_t kEntrySize = 16;
};

// The extras block: the header, then entries of a point number and that
// point's extra bytes. Readers expect a zero word after the header only in
// data with a version 1 header; the format 2 writer puts it after any
// version header.
struct GpsExtrasBlock {
  static constexpr std::uint32_t kMagic = 0x12345678;
  static constexpr std::size_t kMagicAt = 0;
  static constexpr std::size_t kCountAt = 4;
  static constexpr std::size_t kEntrySizeAt = 8;  // 4 + extra length
  static constexpr std::uint32_t kHeaderSize = 12;
  static constexpr std::uint32_t kZeroWordSize = 4;
  static constexpr std::size_t kNumberAt = 0;
  static constexpr std::uint32_t kNumberSize = 4;
};

// Flags word of format 2: records block-scrambled, and the 9-byte base.
inline constexpr std::uint32_t kPointFlagScrambled = 1;
inline constexpr std::uint32_t kPointFlagShort = 2;

// A first word that is the version of a GpsVersionedHeader.
inline bool ZEF_PointFormat_isVersion(std::uint32_t firstWord) {
  return firstWord == 1 || firstWord == 2;
}

// The stamp of gps data from its first bytes, wherever they are read (a
// package section, a device's memory or drive file, data about to be
// written): the first word, or the second after a version word. 0 when the
// bytes are too short to hold it.
std::uint32_t ZEF_PointFormat_stamp(std::span<const std::uint8_t> head);

// The date word of format 2: year * 10000 + month * 100 + day of the stamp.
std::uint32_t ZEF_PointFormat_dateWord(std::uint32_t stamp);

// Parses a whole (already descrambled and deciphered) gps data section into
// the set, which is cleared first. `format2` picks the block-form layouts. A
// count larger than the data holds is cut to what it holds. 1 on success; 0,
// with the set cleared, when memory runs out or the header cannot describe
// any records (data shorter than the header, records starting past the end,
// a record size below the base form).
[[nodiscard]] int ZEF_PointSet_parse(std::span<const std::uint8_t> data, PointSet* set,
                                     const PointTypeFilter* filter, bool format2);

// Write an output format in sorted order (the points stay where they are;
// the set's index and extras list are those of the output). A new
// ZEF_Mem_alloc block the caller frees with ZEF_Mem_free, its size in
// *sizeOut; null on failure (no memory, or an output over 1 GiB).
[[nodiscard]] std::uint8_t* ZEF_PointSet_toFormat1(PointSet* set, std::uint32_t* sizeOut);
[[nodiscard]] std::uint8_t* ZEF_PointSet_toFormat2(PointSet* set, std::uint32_t* sizeOut);
// The same into `out`, built there in one allocation of the output's size;
// false, with `out` empty, on failure.
[[nodiscard]] bool ZEF_PointSet_writeFormat1(PointSet* set, std::vector<std::uint8_t>* out);
[[nodiscard]] bool ZEF_PointSet_writeFormat2(PointSet* set, std::vector<std::uint8_t>* out);
