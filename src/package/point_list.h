// The point list (`pointList`): a flat list of camera points, each stored as
// two 32-bit words and one point record in the 12-byte block form. Loaded and
// kept; nothing chooses data from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "package/package_stamp.h"
#include "package/point_record.h"

struct PointListRecord {
  std::uint32_t word0 = 0;  // as stored
  std::uint32_t word1 = 0;
  PointRecord point;  // decoded, block unscrambled
};

struct PointList {
  // Stamp, a word not kept, record size, count.
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::size_t kWordsSize = 8;  // the two leading words of a record
  // The smallest record: the two words and a 12-byte point. Bytes past
  // the point's 62 meaningful ones are read and ignored.
  static constexpr std::uint32_t kMinRecordSize = kWordsSize + kPointBaseLong;

  PackageStamp stamp;
  std::uint32_t recordSize = 0;
  std::vector<PointListRecord> records;
};

// Parse a whole section into `out` (reset first). False, with `out` empty, on
// a zero count, a record size below 20 bytes, or records that do not lie
// inside the section.
bool ZEF_PointList_parse(std::span<const std::uint8_t> section, PointList* out);
