// A PointSet is one re-encoding job: the points decoded from one or more gps
// data sources, kept or dropped by a point type filter, then sorted by their
// second coordinate and written out again (point_format.h). This file holds
// the set itself, adding stored records to it, the sort, the extras list and
// the format 2 index.
//
// A set is compact: each point keeps its three record words (12 bytes), and
// the extra data of the few points that have any lives in a side table
// (PointExtras). The sort orders keys, not points, and the writers walk the
// sorted order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "package/point_record.h"

// One bucket of the format 2 index.
struct PointIndexEntry {
  std::uint32_t firstPoint = 0;
  std::uint32_t pointCount = 0;
};

// A point whose extra data goes to the extras block: its number and its
// extra bytes (zero past their end). The bytes stay valid until the set's
// extra data changes.
struct PointExtraRef {
  std::uint32_t pointNumber = 0;
  std::span<const std::uint8_t> bytes;
};

// The extra data of the points that have any, by point number. A point with
// no entry has 50 zero bytes; an entry holds width() bytes, zero after them.
class PointExtras {
 public:
  bool empty() const { return numbers_.empty(); }
  std::size_t size() const { return numbers_.size(); }
  std::uint32_t width() const { return width_; }
  // The extra bytes of point n (width() of them), or none.
  std::span<const std::uint8_t> of(std::uint32_t n) const;
  // Entry i in point order: its point number and bytes.
  std::uint32_t numberAt(std::size_t i) const { return numbers_[i]; }
  std::span<const std::uint8_t> bytesAt(std::size_t i) const;

  // Sets the first min(bytes.size(), 50) extra bytes of point n; the others
  // stay. A point whose bytes are all zero gets no entry. Points are given in
  // ascending order, or again (the same point, later bytes win). Throws
  // std::bad_alloc when memory runs out.
  void put(std::uint32_t n, std::span<const std::uint8_t> bytes);
  // A batch of puts in any order: applied as put() would in the order given.
  struct Put {
    std::uint32_t n;
    std::span<const std::uint8_t> bytes;
  };
  void putAll(std::vector<Put> puts);
  // Keeps the entries of the points that `keep` keeps and numbers them anew:
  // point n becomes the number of kept points before it.
  template <typename Keep>
  void renumber(std::uint32_t count, Keep keep);
  void clear();

 private:
  void widen(std::uint32_t width);
  std::uint8_t* slot(std::size_t i) { return bytes_.data() + i * width_; }

  std::uint32_t width_ = 0;
  std::vector<std::uint32_t> numbers_;  // ascending
  std::vector<std::uint8_t> bytes_;     // width_ per entry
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
  std::vector<PointWords> points;    // in the order added (or sorted by ZEF_PointSet_sort)
  PointExtras extraData;             // by point number
  std::vector<PointIndexEntry> index;
  std::vector<PointExtraRef> extras;
};

PointSet* ZEF_PointSet_create();
// Empties the points, their extra data and the two lists; the scalar fields stay.
void ZEF_PointSet_clear(PointSet* set);
void ZEF_PointSet_free(PointSet* set);

struct PointSetFree {
  void operator()(PointSet* set) const { ZEF_PointSet_free(set); }
};
using PointSetPtr = std::unique_ptr<PointSet, PointSetFree>;

// Point i with its extra data. An empty record past the end.
PointRecord ZEF_PointSet_record(const PointSet& set, std::size_t i);
// Appends one point with its extra data. 0 when memory runs out.
int ZEF_PointSet_add(PointSet* set, const PointRecord& record);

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

// The sorted order without moving a point: element i is (key << 32) | p for
// the point p at sorted position i, its key being its second coordinate
// ordered as unsigned (ZEF_PointSet_sortKey). Ascending second coordinate;
// points with equal coordinates keep their order. Empty when memory runs out
// (or the set has no points).
std::vector<std::uint64_t> ZEF_PointSet_sortedOrder(const PointSet& set);
inline std::uint32_t ZEF_PointSet_sortKey(std::int32_t coordinate2) {
  return static_cast<std::uint32_t>(coordinate2) ^ 0x80000000u;
}
inline std::int32_t ZEF_PointSet_keyCoordinate(std::uint64_t ordered) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ordered >> 32) ^ 0x80000000u);
}

// Puts the points (and their extra data) in sorted order. 0 when memory runs
// out (the set is then unchanged).
int ZEF_PointSet_sort(PointSet* set);

// Rebuilds the extras list: every point whose first four extra bytes are not
// all zero, in point order. 0 when memory runs out (the list is then empty).
int ZEF_PointSet_collectExtras(PointSet* set);

// Cuts the sorted points into buckets of at most bucketBytes / recordSize
// points without splitting a run of equal second coordinate, except where
// one run fills a whole bucket: that bucket is kept whole and the run goes on
// in the next. No points give no buckets. 0 when memory runs out. The form
// with an order cuts the points in that order (ZEF_PointSet_sortedOrder).
int ZEF_PointSet_buildIndex(PointSet* set, std::uint32_t recordSize, std::uint32_t bucketBytes);
int ZEF_PointSet_buildIndex(PointSet* set, std::span<const std::uint64_t> order,
                            std::uint32_t recordSize, std::uint32_t bucketBytes);

template <typename Keep>
void PointExtras::renumber(std::uint32_t count, Keep keep) {
  std::size_t out = 0;
  std::uint32_t kept = 0;
  std::size_t next = 0;  // the next entry to look at
  for (std::uint32_t p = 0; p < count && next < numbers_.size(); ++p) {
    const bool stays = keep(p);
    if (numbers_[next] == p) {
      if (stays) {
        if (out != next) std::copy_n(slot(next), width_, slot(out));
        numbers_[out++] = kept;
      }
      ++next;
    }
    if (stays) ++kept;
  }
  numbers_.resize(out);
  bytes_.resize(out * width_);
}
