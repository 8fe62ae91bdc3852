#include "package/point_set.h"

#include <algorithm>
#include <new>

#include "zef_common/bytes.h"

namespace {

// A sort key that orders signed second coordinates as unsigned values.
std::uint32_t sortKey(const PointEntry& e) {
  return static_cast<std::uint32_t>(ZEF_Point_coordinate2(e.record)) ^ 0x80000000u;
}

// Stable LSD radix sort of (key << 32 | position) on the key bytes; passes
// whose byte is the same for every key are skipped.
void radixSortKeys(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& scratch) {
  scratch.resize(items.size());
  for (unsigned shift = 32; shift < 64; shift += 8) {
    std::size_t counts[257] = {};
    for (std::uint64_t v : items) ++counts[((v >> shift) & 0xFF) + 1];
    bool oneBucket = false;
    for (std::size_t b = 1; b <= 256; ++b) {
      if (counts[b] == items.size()) oneBucket = true;
    }
    if (oneBucket) continue;
    for (std::size_t b = 1; b <= 256; ++b) counts[b] += counts[b - 1];
    for (std::uint64_t v : items) scratch[counts[(v >> shift) & 0xFF]++] = v;
    items.swap(scratch);
  }
}

// Geometric growth: sets are filled entry by entry, and an exact reserve per
// call would copy the points over and over. Falls back to the exact size
// when the doubled one cannot be had.
bool reservePoints(std::vector<PointEntry>& points, std::size_t needed) {
  if (needed <= points.capacity()) return true;
  try {
    points.reserve(std::max(needed, points.capacity() * 2));
    return true;
  } catch (const std::exception&) {
  }
  try {
    points.reserve(needed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool ZEF_PointTypeFilter_keepsAll(const PointTypeFilter& filter) {
  return std::all_of(filter.begin(), filter.end(), [](std::uint8_t b) { return b == 0xFF; });
}

PointSet* ZEF_PointSet_create() { return new (std::nothrow) PointSet(); }

void ZEF_PointSet_clear(PointSet* set) {
  if (!set) return;
  // Release the memory, not just the sizes: a cleared set after a failed
  // parse should hold nothing.
  std::vector<PointEntry>().swap(set->points);
  std::vector<PointIndexEntry>().swap(set->index);
  std::vector<PointExtraRef>().swap(set->extras);
}

void ZEF_PointSet_free(PointSet* set) { delete set; }

int ZEF_PointSet_addRecords(std::span<const std::uint8_t> records, std::uint32_t recordSize,
                            PointSet* set, std::uint32_t count, const PointTypeFilter* filter,
                            bool blockForm, bool unscramble) {
  if (!set) return 0;
  const bool shortForm = set->shortForm != 0;
  const std::uint32_t base = ZEF_Point_baseSize(shortForm);
  if (recordSize < base) return 0;
  count = static_cast<std::uint32_t>(std::min<std::size_t>(count, records.size() / recordSize));
  if (count == 0) return 1;
  if (!reservePoints(set->points, set->points.size() + count)) return 0;
  if (!blockForm && recordSize > base) {
    set->extraLength = std::min(recordSize - base, kPointExtraMax);
  }
  const std::uint8_t* p = records.data();
  for (std::uint32_t i = 0; i < count; ++i, p += recordSize) {
    PointEntry entry;
    const std::span<const std::uint8_t> one(p, recordSize);
    if (blockForm) {
      ZEF_Point_read(one, &entry.record, shortForm, unscramble);
    } else {
      ZEF_Point_readRaw(one, &entry.record, shortForm);
    }
    if (filter && !ZEF_PointTypeFilter_keeps(*filter, ZEF_Point_type(entry.record))) continue;
    set->points.push_back(entry);  // capacity reserved above: no throw
  }
  return 1;
}

void ZEF_PointSet_filter(PointSet* set, const PointTypeFilter& filter) {
  if (!set) return;
  std::erase_if(set->points, [&filter](const PointEntry& e) {
    return !ZEF_PointTypeFilter_keeps(filter, ZEF_Point_type(e.record));
  });
}

int ZEF_PointSet_sort(PointSet* set) {
  if (!set) return 0;
  const std::size_t n = set->points.size();
  if (n < 2) return 1;
  try {
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = (static_cast<std::uint64_t>(sortKey(set->points[i])) << 32) | i;
    }
    if (std::is_sorted(keys.begin(), keys.end())) return 1;
    std::vector<std::uint64_t> scratch;
    radixSortKeys(keys, scratch);
    std::vector<std::uint64_t>().swap(scratch);
    std::vector<PointEntry> sorted;
    sorted.reserve(n);
    for (std::uint64_t k : keys) sorted.push_back(set->points[static_cast<std::uint32_t>(k)]);
    set->points.swap(sorted);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int ZEF_PointSet_collectExtras(PointSet* set) {
  if (!set) return 0;
  set->extras.clear();
  try {
    for (std::size_t i = 0; i < set->points.size(); ++i) {
      const PointRecord& r = set->points[i].record;
      if (zef::bytes::loadLe32(r.extra.data()) != 0) {
        set->extras.push_back({static_cast<std::uint32_t>(i), &r});
      }
    }
  } catch (const std::exception&) {
    std::vector<PointExtraRef>().swap(set->extras);
    return 0;
  }
  return 1;
}

int ZEF_PointSet_buildIndex(PointSet* set, std::uint32_t recordSize, std::uint32_t bucketBytes) {
  if (!set || recordSize == 0) return 0;
  set->index.clear();
  const std::uint64_t count = set->points.size();
  if (count == 0) return 1;
  // A bucket always holds at least one point, so the walk always advances.
  const std::uint64_t k = std::max<std::uint32_t>(bucketBytes / recordSize, 1);
  const auto coord2 = [set](std::uint64_t i) {
    return ZEF_Point_coordinate2(set->points[static_cast<std::size_t>(i)].record);
  };
  try {
    std::uint64_t s = 0;
    while (s + k < count) {
      const std::int32_t next = coord2(s + k);
      std::uint64_t n = k;
      while (n > 0 && coord2(s + n - 1) == next) --n;
      // One run fills the bucket: keep the bucket whole, the run goes on.
      if (n == 0) n = k;
      set->index.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(n)});
      s += n;
    }
    set->index.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(count - s)});
  } catch (const std::exception&) {
    std::vector<PointIndexEntry>().swap(set->index);
    return 0;
  }
  return 1;
}
