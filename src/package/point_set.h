// A PointSet is one re-encoding job: the points decoded from one or more gps
// data sources, kept or dropped by a point type filter, then sorted by their
// second coordinate and written out again (point_format.h). This file holds
// the set itself, adding stored records to it, the sort, the extras list and
// the format 2 index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "package/point_record.h"

// One point as a list item: 8 leading bytes (zero, or the two stored words of
// a point list record) and the decoded record.
struct PointEntry {
  std::uint32_t lead0 = 0;
  std::uint32_t lead1 = 0;
  PointRecord record;
};
static_assert(sizeof(PointEntry) == 72, "a point entry is a 72-byte list item");

// One bucket of the format 2 index.
struct PointIndexEntry {
  std::uint32_t firstPoint = 0;
  std::uint32_t pointCount = 0;
};

// A point whose extra data goes to the extras block. The record pointer is
// valid until the points change (ZEF_PointSet_collectExtras rebuilds it).
struct PointExtraRef {
  std::uint32_t pointNumber = 0;
  const PointRecord* record = nullptr;
};

// Point type t is kept when bit (t mod 8) of byte (t div 8) is set. It is the
// 16-byte bitmap that a device profile carries.
using PointTypeFilter = std::array<std::uint8_t, 16>;

inline bool ZEF_PointTypeFilter_keeps(const PointTypeFilter& filter, std::uint32_t type) {
  type &= 0x7F;
  return (filter[type / 8] >> (type % 8)) & 1;
}
bool ZEF_PointTypeFilter_keepsAll(const PointTypeFilter& filter);

struct PointSet {
  std::uint32_t stamp = 0;           // seconds since 1970, from the source
  std::uint32_t extraLength = 0;     // extra bytes per point, 0..50
  std::uint32_t shortForm = 0;       // 1: records use the 9-byte base
  std::uint32_t separateExtras = 0;  // 1: extra data goes to an extras block
  std::uint32_t wantIndex = 0;       // 1: the format 2 writer builds an index
  std::uint32_t version = 0;         // 0: no version header; 1 or 2: format 2 version word
  std::uint32_t recordSize = 0;      // record size of the source
  std::vector<PointEntry> points;
  std::vector<PointIndexEntry> index;
  std::vector<PointExtraRef> extras;
};

PointSet* ZEF_PointSet_create();
// Empties the three lists; the scalar fields stay.
void ZEF_PointSet_clear(PointSet* set);
void ZEF_PointSet_free(PointSet* set);

struct PointSetFree {
  void operator()(PointSet* set) const { ZEF_PointSet_free(set); }
};
using PointSetPtr = std::unique_ptr<PointSet, PointSetFree>;

// Decodes `count` records of `recordSize` bytes from `records` and appends the
// ones the filter keeps (no filter: all). Block form reads through
// ZEF_Point_read with the set's short form and `unscramble`; the raw form
// reads the words as stored and sets the set's extra length. A count larger
// than the records hold is cut to what they hold. 1 on success; 0 when memory
// runs out (the points added so far stay) or the record size is below the base.
int ZEF_PointSet_addRecords(std::span<const std::uint8_t> records, std::uint32_t recordSize,
                            PointSet* set, std::uint32_t count, const PointTypeFilter* filter,
                            bool blockForm, bool unscramble);

// Keeps only the points whose type the filter keeps, in their order.
void ZEF_PointSet_filter(PointSet* set, const PointTypeFilter& filter);

// Ascending second coordinate; points with equal coordinates keep their order.
// 0 when memory runs out (the set is then unchanged).
int ZEF_PointSet_sort(PointSet* set);

// Rebuilds the extras list: every point whose first four extra bytes are not
// all zero, in point order. 0 when memory runs out (the list is then empty).
int ZEF_PointSet_collectExtras(PointSet* set);

// Cuts the sorted points into buckets of at most bucketBytes / recordSize
// points without splitting a run of equal second coordinate, except where
// one run fills a whole bucket: that bucket is kept whole and the run goes on
// in the next. No points give no buckets. 0 when memory runs out.
int ZEF_PointSet_buildIndex(PointSet* set, std::uint32_t recordSize, std::uint32_t bucketBytes);
