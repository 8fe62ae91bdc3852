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
  // The section header; the records follow it.
  struct Header {
    static constexpr std::size_t kStampAt = 0;
    static constexpr std::size_t kWordAt = 4;  // not kept
    static constexpr std::size_t kRecordSizeAt = 8;
    static constexpr std::size_t kCountAt = 12;
    static constexpr std::size_t kSize = 16;
  };
  // A record: the two leading words, then the point.
  struct Record {
    static constexpr std::size_t kWord0At = 0;
    static constexpr std::size_t kWord1At = 4;
    static constexpr std::size_t kPointAt = 8;
  };
  // The smallest record: the two words and a 12-byte point. Bytes past
  // the point's 62 meaningful ones are read and ignored.
  static constexpr std::uint32_t kMinRecordSize = Record::kPointAt + kPointBaseLong;

  PackageStamp stamp;
  std::uint32_t recordSize = 0;
  std::uint32_t count = 0;  // the section's records, also when they are not decoded
  std::vector<PointListRecord> records;
};

// Parse a whole section into `out` (reset first). False, with `out` empty, on
// a zero count, a record size below 20 bytes, or records that do not lie
// inside the section.
[[nodiscard]] bool ZEF_PointList_parse(std::span<const std::uint8_t> section, PointList* out);
// The header alone (the first 16 bytes of a section of `sectionSize` bytes),
// for a report: stamp, record size and count with the parse's verdict; no
// record is decoded.
[[nodiscard]] bool ZEF_PointList_parseHeader(std::span<const std::uint8_t> head,
                                             std::uint64_t sectionSize, PointList* out);
