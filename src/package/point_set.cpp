#include "package/point_set.h"

#include <algorithm>
#include <array>
#include <new>

#include "zef_common/bytes.h"

namespace {

// A sort key that orders signed second coordinates as unsigned values.
std::uint32_t sortKey(const PointEntry& e) {
  return static_cast<std::uint32_t>(ZEF_Point_coordinate2(e.record)) ^ 0x80000000u;
}

// Stable LSD radix sort of (key << 32 | position) on the four key bytes; all
// four histograms come from one read, and a byte that is the same for every
// key costs no pass.
void radixSortKeys(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& scratch) {
  std::array<std::array<std::size_t, 256>, 4> counts{};
  for (std::uint64_t v : items) {
    const auto key = static_cast<std::uint32_t>(v >> 32);
    ++counts[0][key & 0xFF];
    ++counts[1][(key >> 8) & 0xFF];
    ++counts[2][(key >> 16) & 0xFF];
    ++counts[3][key >> 24];
  }
  scratch.resize(items.size());
  for (unsigned digit = 0; digit < 4; ++digit) {
    std::array<std::size_t, 256>& c = counts[digit];
    if (std::find(c.begin(), c.end(), items.size()) != c.end()) continue;
    std::size_t sum = 0;
    for (std::size_t& n : c) {
      const std::size_t here = n;
      n = sum;
      sum += here;
    }
    const unsigned shift = 32 + 8 * digit;
    for (std::uint64_t v : items) scratch[c[(v >> shift) & 0xFF]++] = v;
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
    // Decoded in place; capacity is reserved above, so this cannot throw.
    PointEntry& entry = set->points.emplace_back();
    const std::span<const std::uint8_t> one(p, recordSize);
    if (blockForm) {
      ZEF_Point_read(one, &entry.record, shortForm, unscramble);
    } else {
      ZEF_Point_readRaw(one, &entry.record, shortForm);
    }
    if (filter && !ZEF_PointTypeFilter_keeps(*filter, ZEF_Point_type(entry.record))) {
      set->points.pop_back();
    }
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
    // Gather into a new list: independent loads that the memory system can
    // overlap (following permutation cycles in place is latency-bound and
    // slower on large sets).
    std::vector<PointEntry> sorted;
    sorted.reserve(n);
    const PointEntry* from = set->points.data();
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(from + static_cast<std::uint32_t>(keys[i + kAhead]));
      sorted.push_back(from[static_cast<std::uint32_t>(keys[i])]);
    }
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
