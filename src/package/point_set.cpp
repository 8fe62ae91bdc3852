/*
 * Fills a set of points, filters and sorts it, and derives the extras list and the bucket index
 * from it. A point's number is its place in the points vector, and PointExtras is a side table
 * keyed by that number, so a step that drops or moves points has to renumber the table with them.
 * Adding stores the extra bytes under the number the point is about to get, then appends the
 * point. Sorting orders 64-bit items of key and position; these either move the points or feed the
 * index builder directly. The extras list borrows bytes from the side table, so collect it after
 * the last change there.
 */
#include "package/point_set.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "zef_common/bytes.h"

namespace {

// Stable LSD radix sort of (key << 32 | position) on the four key bytes; all
// four histograms come from one read, and a byte that is the same for every
// key costs no pass.
void radixSortKeys(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& scratch) {
  // Counting once is enough: a pass reorders the items but changes none, so the histograms of the
  // later digits stay right.
  std::array<std::array<std::size_t, 256>, 4> counts{};
  for (std::uint64_t v : items) {
    const auto key = static_cast<std::uint32_t>(v >> 32);
    ++counts[0][key & 0xFF];
    ++counts[1][(key >> 8) & 0xFF];
    ++counts[2][(key >> 16) & 0xFF];
    ++counts[3][key >> 24];
  }
  for (unsigned digit = 0; digit < 4; ++digit) {
    std::array<std::size_t, 256>& c = counts[digit];
    if (std::find(c.begin(), c.end(), items.size()) != c.end()) continue;
    if (scratch.size() != items.size()) scratch.resize(items.size());
    std::size_t sum = 0;
    // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
    for (std::size_t& n : c) {
      const std::size_t here = n;
      n = sum;
      sum += here;
    }
    const unsigned shift = 32 + 8 * digit;
    // Items are read in order and each start moves up by one, so equal digits keep their order.
    // The later digits depend on that, and it leaves equal keys in ascending position although the
    // low half is never sorted.
    for (std::uint64_t v : items) scratch[c[(v >> shift) & 0xFF]++] = v;
    items.swap(scratch);
  }
}

// Geometric growth: sets are filled entry by entry, and an exact reserve per
// call would copy the points over and over. Falls back to the exact size
// when the doubled one cannot be had.
bool reservePoints(std::vector<PointWords>& points, std::size_t needed) {
  if (needed <= points.capacity()) return true;
  try {
    // With capacity 100, a need of 101 reserves 200 and a need of 500 reserves 500.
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

bool firstFourSet(std::span<const std::uint8_t> bytes) {
  // An entry may be narrower than four bytes; the missing ones count as zero.
  std::uint8_t head[4] = {};
  std::memcpy(head, bytes.data(), std::min<std::size_t>(bytes.size(), 4));
  return zef::bytes::loadLe32(head) != 0;
}

// Length without trailing zeros, capped at kPointExtraMax. Zeros between set bytes count: 07 00 03
// 00 00 gives 3.
std::size_t trimmedLength(std::span<const std::uint8_t> bytes) {
  std::size_t n = std::min<std::size_t>(bytes.size(), kPointExtraMax);
  while (n > 0 && bytes[n - 1] == 0) --n;
  return n;
}

}  // namespace

std::span<const std::uint8_t> PointExtras::of(std::uint32_t n) const {
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), n);
  if (at == numbers_.end() || *at != n) return {};
  return bytesAt(static_cast<std::size_t>(at - numbers_.begin()));
}

std::span<const std::uint8_t> PointExtras::bytesAt(std::size_t i) const {
  return {bytes_.data() + i * width_, width_};
}

// All entries share one width, so a longer entry lays out the whole table again: going from 2 to 4
// moves entry 1 from byte 2 to byte 4. The width never shrinks here, and spans taken earlier no
// longer hold after a change.
void PointExtras::widen(std::uint32_t width) {
  if (width <= width_) return;
  std::vector<std::uint8_t> wider(numbers_.size() * width, 0);
  for (std::size_t i = 0; i < numbers_.size(); ++i)
    std::copy_n(bytes_.data() + i * width_, width_, wider.data() + i * width);
  bytes_.swap(wider);
  width_ = width;
}

void PointExtras::put(std::uint32_t n, std::span<const std::uint8_t> bytes) {
  const std::size_t given = std::min<std::size_t>(bytes.size(), kPointExtraMax);
  const std::size_t used = trimmedLength(bytes);
  std::size_t i = numbers_.size();
  // A number above the last one is appended below. Otherwise the search cannot reach the end,
  // because the last number is at least n, so reading *at is valid.
  if (i > 0 && numbers_.back() >= n) {
    const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), n);
    i = static_cast<std::size_t>(at - numbers_.begin());
    if (*at != n) {
      // Out of order: only putAll sorts those; a plain insert keeps it right.
      if (used == 0) return;
      // Widening comes before the insert so that the new slot gets the final width; it leaves
      // numbers_ alone, so `at` stays valid.
      widen(static_cast<std::uint32_t>(used));
      numbers_.insert(at, n);
      bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(i * width_), width_, 0);
    }
  } else {
    if (used == 0) return;
    widen(static_cast<std::uint32_t>(used));
    bytes_.resize(bytes_.size() + width_, 0);
    numbers_.push_back(n);
  }
  // Matters for a point that already had an entry; both insert branches have widened already.
  widen(static_cast<std::uint32_t>(used));
  // Bytes past `used` are zero in `bytes`, and past width_ there is nothing to clear.
  std::copy_n(bytes.data(), std::min<std::size_t>(given, width_), slot(i));
}

void PointExtras::putAll(std::vector<Put> puts) {
  if (puts.empty()) return;
  // Stable, so that puts to one point keep their order.
  if (!std::is_sorted(puts.begin(), puts.end(),
                      [](const Put& a, const Put& b) { return a.n < b.n; })) {
    std::stable_sort(puts.begin(), puts.end(),
                     [](const Put& a, const Put& b) { return a.n < b.n; });
  }
  std::uint32_t width = width_;
  // The new width covers the longest trimmed put and the old entries, so cutting a merged entry to
  // it below drops only zeros.
  for (const Put& p : puts) width = std::max<std::uint32_t>(width, trimmedLength(p.bytes));
  // Merge the old entries and the puts into new arrays.
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint8_t> bytes;
  numbers.reserve(numbers_.size() + puts.size());
  bytes.reserve((numbers_.size() + puts.size()) * width);
  std::size_t old = 0;
  // Reads with the old width_ and writes with the new width, which is why width_ is not replaced
  // until the merge is done.
  const auto takeOld = [&] {
    numbers.push_back(numbers_[old]);
    bytes.resize(bytes.size() + width, 0);
    std::copy_n(slot(old), width_, bytes.end() - width);
    ++old;
  };
  // Both sides ascend by number, so one walk merges them: old entries 3 and 7 with puts 5, 5, 7
  // give 3, 5, 7.
  for (std::size_t i = 0; i < puts.size();) {
    const std::uint32_t n = puts[i].n;
    while (old < numbers_.size() && numbers_[old] < n) takeOld();
    std::array<std::uint8_t, kPointExtraMax> merged{};
    if (old < numbers_.size() && numbers_[old] == n) {
      std::copy_n(slot(old), width_, merged.begin());
      ++old;
    }
    // Each put overwrites just the bytes it gives: four bytes followed by a put of two keep the
    // third and fourth of the first put.
    for (; i < puts.size() && puts[i].n == n; ++i) {
      const std::size_t given = std::min<std::size_t>(puts[i].bytes.size(), kPointExtraMax);
      std::copy_n(puts[i].bytes.data(), given, merged.begin());
    }
    // Drops an old entry too when the puts have turned it all zero.
    if (trimmedLength(merged) == 0) continue;
    numbers.push_back(n);
    bytes.insert(bytes.end(), merged.begin(), merged.begin() + width);
  }
  while (old < numbers_.size()) takeOld();
  numbers_.swap(numbers);
  bytes_.swap(bytes);
  width_ = width;
}

void PointExtras::clear() {
  std::vector<std::uint32_t>().swap(numbers_);
  std::vector<std::uint8_t>().swap(bytes_);
  width_ = 0;
}

// The 16 bytes hold one bit for each of the 128 types that a masked type can be, so all 0xFF means
// no type is dropped.
bool ZEF_PointTypeFilter_keepsAll(const PointTypeFilter& filter) {
  return std::all_of(filter.begin(), filter.end(), [](std::uint8_t b) { return b == 0xFF; });
}

PointSet* ZEF_PointSet_create() { return new (std::nothrow) PointSet(); }

void ZEF_PointSet_clear(PointSet* set) {
  if (!set) return;
  // Release the memory, not just the sizes: a cleared set after a failed
  // parse should hold nothing.
  std::vector<PointWords>().swap(set->points);
  set->extraData.clear();
  std::vector<PointIndexEntry>().swap(set->index);
  // These entries hold spans into the extra data released above, so they have to go with it.
  std::vector<PointExtraRef>().swap(set->extras);
}

void ZEF_PointSet_free(PointSet* set) { delete set; }

PointRecord ZEF_PointSet_record(const PointSet& set, std::size_t i) {
  PointRecord r;
  if (i >= set.points.size()) return r;
  static_cast<PointWords&>(r) = set.points[i];
  const auto extra = set.extraData.of(static_cast<std::uint32_t>(i));
  std::copy_n(extra.data(), extra.size(), r.extra.begin());
  return r;
}

int ZEF_PointSet_add(PointSet* set, const PointRecord& record) {
  if (!set || !reservePoints(set->points, set->points.size() + 1)) return 0;
  try {
    set->extraData.put(static_cast<std::uint32_t>(set->points.size()), record.extra);
  } catch (const std::exception&) {
    return 0;
  }
  // The room was reserved before the extra bytes were stored, so this append cannot fail and leave
  // an entry without its point.
  set->points.push_back(record);
  return 1;
}

int ZEF_PointSet_addRecords(std::span<const std::uint8_t> records, std::uint32_t recordSize,
                            PointSet* set, std::uint32_t count, const PointTypeFilter* filter,
                            bool blockForm, bool unscramble) {
  if (!set) return 0;
  const bool shortForm = set->shortForm != 0;
  const std::uint32_t base = ZEF_Point_baseSize(shortForm);
  if (recordSize < base) return 0;
  // A partial record at the end is not read: 100 bytes of 16-byte records hold 6.
  count = static_cast<std::uint32_t>(std::min<std::size_t>(count, records.size() / recordSize));
  if (count == 0) return 1;
  if (!reservePoints(set->points, set->points.size() + count)) return 0;
  if (!blockForm && recordSize > base) {
    set->extraLength = std::min(recordSize - base, kPointExtraMax);
  }
  const std::uint32_t extraBytes = std::min(recordSize - base, kPointExtraMax);
  const std::uint8_t* p = records.data();
  try {
    for (std::uint32_t i = 0; i < count; ++i, p += recordSize) {
      const PointWords w = blockForm ? ZEF_Point_readBlockWords(p, shortForm, unscramble)
                                     : ZEF_Point_readRawWords(p, shortForm);
      if (filter && !ZEF_PointTypeFilter_keeps(*filter, ZEF_Point_type(w))) continue;
      if (extraBytes > 0) {
        // The number is the point's place in the set, not i, since dropped records take no number.
        // It rises with each kept point, so put() always appends here.
        set->extraData.put(static_cast<std::uint32_t>(set->points.size()),
                           std::span(p + base, extraBytes));
      }
      // Capacity is reserved above, so this cannot throw.
      set->points.push_back(w);
    }
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

void ZEF_PointSet_filter(PointSet* set, const PointTypeFilter& filter) {
  if (!set) return;
  const auto keeps = [&filter](const PointWords& w) {
    return ZEF_PointTypeFilter_keeps(filter, ZEF_Point_type(w));
  };
  // Must come before the erase: the callback looks points up by their old numbers. If point 1 of
  // three is dropped, the entry of point 2 moves to number 1.
  if (!set->extraData.empty()) {
    set->extraData.renumber(static_cast<std::uint32_t>(set->points.size()),
                            [&](std::uint32_t p) { return keeps(set->points[p]); });
  }
  std::erase_if(set->points, [&](const PointWords& w) { return !keeps(w); });
}

std::vector<std::uint64_t> ZEF_PointSet_sortedOrder(const PointSet& set) {
  const std::size_t n = set.points.size();
  std::vector<std::uint64_t> keys;
  try {
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The key flips the sign bit so that unsigned order matches signed order: -1 becomes
      // 0x7FFFFFFF and 0 becomes 0x80000000. The position takes the low 32 bits, so it has to fit
      // there.
      keys[i] =
          (std::uint64_t{ZEF_PointSet_sortKey(ZEF_Point_coordinate2(set.points[i]))} << 32) | i;
    }
    // Positions already rise, so this holds exactly when the keys never fall; a sorted set then
    // needs no scratch memory.
    if (!std::is_sorted(keys.begin(), keys.end())) {
      std::vector<std::uint64_t> scratch;
      radixSortKeys(keys, scratch);
    }
  } catch (const std::exception&) {
    return {};
  }
  return keys;
}

int ZEF_PointSet_sort(PointSet* set) {
  if (!set) return 0;
  const std::size_t n = set->points.size();
  if (n < 2) return 1;
  const std::vector<std::uint64_t> order = ZEF_PointSet_sortedOrder(*set);
  // There are at least two points here, so an empty order can only mean that memory ran out.
  if (order.empty()) return 0;
  try {
    std::vector<PointWords> sorted;
    sorted.reserve(n);
    // Independent loads asked for ahead, so that their misses overlap.
    const PointWords* from = set->points.data();
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(from + static_cast<std::uint32_t>(order[i + kAhead]));
      // The cast drops the key and leaves the point's old position.
      sorted.push_back(from[static_cast<std::uint32_t>(order[i])]);
    }
    PointExtras extras;
    if (!set->extraData.empty()) {
      std::vector<PointExtras::Put> puts;
      // Puts are made by new position, so they ascend and putAll needs no sort. They borrow bytes
      // from the old table, which has to stay untouched until the new one is built.
      for (std::size_t i = 0; i < n; ++i) {
        const auto bytes = set->extraData.of(static_cast<std::uint32_t>(order[i]));
        if (!bytes.empty()) puts.push_back({static_cast<std::uint32_t>(i), bytes});
      }
      extras.putAll(std::move(puts));
    }
    // All steps that allocate lie above, so a failure leaves the set as it was. Replacing the old
    // table ends the spans taken from it, those in set->extras included.
    set->points.swap(sorted);
    set->extraData = std::move(extras);
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

int ZEF_PointSet_collectExtras(PointSet* set) {
  if (!set) return 0;
  set->extras.clear();
  try {
    const PointExtras& data = set->extraData;
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (firstFourSet(data.bytesAt(i))) set->extras.push_back({data.numberAt(i), data.bytesAt(i)});
    }
  } catch (const std::exception&) {
    std::vector<PointExtraRef>().swap(set->extras);
    return 0;
  }
  return 1;
}

namespace {

// Tries a bucket of k points, then gives back the tail that shares its coordinate with the next
// point. With k = 2, coordinates 1, 2, 2, 3 give buckets of 1, 2 and 1 points; 5, 5, 5 gives 2 and
// 1.
template <typename Coordinate>
int buildIndex(PointSet* set, std::uint64_t count, Coordinate coord2, std::uint32_t recordSize,
               std::uint32_t bucketBytes) {
  if (!set || recordSize == 0) return 0;
  set->index.clear();
  if (count == 0) return 1;
  // A bucket always holds at least one point, so the walk always advances.
  const std::uint64_t k = std::max<std::uint32_t>(bucketBytes / recordSize, 1);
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
    // The loop stops with at least one and at most k points left, so the last bucket is neither
    // empty nor too large.
    set->index.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(count - s)});
  } catch (const std::exception&) {
    std::vector<PointIndexEntry>().swap(set->index);
    return 0;
  }
  return 1;
}

}  // namespace

int ZEF_PointSet_buildIndex(PointSet* set, std::uint32_t recordSize, std::uint32_t bucketBytes) {
  // Needed here as well, since the point count is read before buildIndex makes its own check.
  if (!set) return 0;
  return buildIndex(
      set, set->points.size(),
      [set](std::uint64_t i) {
        return ZEF_Point_coordinate2(set->points[static_cast<std::size_t>(i)]);
      },
      recordSize, bucketBytes);
}

// Takes the coordinates from the keys in `order` and never reads the points, so they may still be
// unsorted; firstPoint is then a position in that order, not a point number.
int ZEF_PointSet_buildIndex(PointSet* set, std::span<const std::uint64_t> order,
                            std::uint32_t recordSize, std::uint32_t bucketBytes) {
  return buildIndex(
      set, order.size(),
      [order](std::uint64_t i) {
        return ZEF_PointSet_keyCoordinate(order[static_cast<std::size_t>(i)]);
      },
      recordSize, bucketBytes);
}
