/*
 * Turns stored GPS point sections into a PointSet and writes a PointSet back as format 1 or format
 * 2 bytes. Parsing takes the header its first word calls for, then the records, then an optional
 * separate extras block, and filters last. Both writers sort the points through prepare, work out
 * the exact output size, take one allocation from a sink and fill it front to back. Writing
 * changes the set: its extras list is rebuilt and, for format 2, its index too. Format 1 output is
 * scrambled as a whole, but the parser reads headers as plain bytes, so such data must be
 * descrambled before it is parsed.
 */
#include "package/point_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "package/roll.h"
#include "package/stored_header.h"
#include "zef_common/bytes.h"
#include "zef_common/date.h"
#include "zef_common/mem.h"

namespace {

using zef::bytes::le32;
using zef::bytes::storeLe32;

// Headers without a flags word show the short form only through the record size, so these two
// sizes stand in for the flag.
bool isShortSize(std::uint32_t recordSize) { return recordSize == 9 || recordSize == 13; }

// Where the records of a section lie and how they are read.
struct Layout {
  std::uint32_t count = 0;
  std::uint32_t start = 0;
  std::uint32_t flags = 0;
  // 64 bits wide because, without a versioned header, it is computed from an unchecked count and
  // record size.
  std::uint64_t extrasAt = 0;
};

// Copies the extras block at `at` into the parsed points; false when there is
// no usable block there.
bool readExtras(std::span<const std::uint8_t> data, std::uint64_t at, std::uint32_t version,
                PointSet* set) {
  using Block = GpsExtrasBlock;
  const std::size_t z = data.size();
  // Adding in 64 bits cannot wrap for the offsets readHeader gives, and the test comes before the
  // cast to size_t. An offset of 0, or one past the data, simply ends as "no block" once the bound
  // or the magic fails.
  if (at + 4 >= z || le32(data, static_cast<std::size_t>(at) + Block::kMagicAt) != Block::kMagic)
    return false;
  const std::uint64_t header = Block::kHeaderSize + (version == 1 ? Block::kZeroWordSize : 0u);
  if (at + header > z) return false;
  const auto pos = static_cast<std::size_t>(at);
  const std::uint32_t declared = le32(data, pos + Block::kCountAt);
  const std::uint32_t entrySize = le32(data, pos + Block::kEntrySizeAt);
  // An entry must at least hold its point number.
  if (entrySize < Block::kNumberSize) return false;
  // The entry size check above also keeps the division below from a zero divisor and the length
  // subtraction from wrapping.
  const std::size_t first = pos + static_cast<std::size_t>(header);
  // A declared count larger than the data is cut to the whole entries present: with 100 bytes left
  // and 12-byte entries at most 8 are read, and the last 4 bytes are ignored.
  const std::uint64_t fit = (z - first) / entrySize;
  const std::uint64_t count = std::min<std::uint64_t>(declared, fit);
  const std::uint32_t length = entrySize - Block::kNumberSize;
  // Longer extras are trimmed to kPointExtraMax, but the loop still steps by the full stored entry
  // size.
  const std::uint32_t kept = std::min(length, kPointExtraMax);
  std::vector<PointExtras::Put> puts;
  puts.reserve(static_cast<std::size_t>(count));
  const std::uint8_t* p = data.data() + first;
  for (std::uint64_t i = 0; i < count; ++i, p += entrySize) {
    const std::uint32_t number = zef::bytes::loadLe32(p + Block::kNumberAt);
    // Entry numbers are positions in set->points, so the records must have been added before this
    // runs; a number beyond them is skipped without failing the block.
    if (number >= set->points.size()) continue;
    puts.push_back({number, std::span(p + Block::kNumberSize, kept)});
  }
  set->extraData.putAll(std::move(puts));
  // Set even when no entry was usable: from here on the set counts as having its extras in a
  // block, and format 2 writes no extra bytes inside the records.
  set->separateExtras = 1;
  set->extraLength = kept;
  return true;
}

// Reads the header words into the set and the layout; false when the header
// does not fit or cannot describe records.
bool readHeader(std::span<const std::uint8_t> data, bool format2, PointSet* set, Layout* out) {
  const std::size_t z = data.size();
  if (z < 4) return false;
  // The first word is either a known version number or, in the older headers, the stamp itself, so
  // no stamp can be told apart if it equals a version number.
  const std::uint32_t v = le32(data, GpsVersionedHeader::kVersionAt);
  if (ZEF_PointFormat_isVersion(v)) {
    using H = GpsVersionedHeader;
    if (z < H::kSize) return false;
    set->version = v;
    set->stamp = le32(data, H::kStampAt);
    set->recordSize = le32(data, H::kRecordSizeAt);
    // Only the presence of an index is remembered. Its contents are not read, since writeFormat2
    // builds a new one from the sorted points.
    set->wantIndex = le32(data, H::kIndexOffsetAt) != 0 ? 1 : 0;
    out->count = le32(data, H::kCountAt);
    out->start = le32(data, H::kHeaderSizeAt);
    out->flags = le32(data, H::kFlagsAt);
    out->extrasAt = le32(data, H::kExtrasOffsetAt);
  } else {
    set->version = 0;
    set->wantIndex = 0;
    set->stamp = v;
    if (format2) {
      using H = GpsPlainHeader;
      if (z < H::kSize) return false;
      set->recordSize = le32(data, H::kRecordSizeAt);
      out->count = le32(data, H::kCountAt);
      out->start = H::kSize;
      // Supplies the flags this header lacks: a 9-byte or 13-byte record gives 3, any other size
      // gives 1. The two format 1 branches below leave out the low bit, because their records are
      // not scrambled one by one.
      out->flags = isShortSize(set->recordSize) ? 3 : 1;
    } else if (le32(data, GpsSizedHeader::kMarkAt) == GpsSizedHeader::kMark) {
      using H = GpsSizedHeader;
      if (z < H::kSize) return false;
      set->recordSize = le32(data, H::kRecordSizeAt);
      out->count = le32(data, H::kCountAt);
      out->start = H::kSize;
      out->flags = isShortSize(set->recordSize) ? 2 : 0;
    } else {
      using H = GpsStampCountHeader;
      if (z < H::kSize) return false;
      // This header names no record size, so the records are taken as long ones without extra
      // bytes of their own.
      set->recordSize = kPointBaseLong;
      out->count = le32(data, H::kCountAt);
      out->start = H::kSize;
      out->flags = 0;
    }
    // Without a stored offset the extras block is looked for right behind the last record. The
    // product needs 64 bits: 0x20000000 records of 12 bytes make 0x180000000, which 32 bits would
    // cut to 0x80000000.
    out->extrasAt = static_cast<std::uint64_t>(out->start) +
                    static_cast<std::uint64_t>(out->count) * set->recordSize;
  }
  set->shortForm = (out->flags & kPointFlagShort) ? 1 : 0;
  // The start may come straight from the file, and the parser's subspan is only valid up to the
  // data's end. A start equal to the size passes and leaves no record bytes.
  if (out->start > z) return false;
  // Guarantees that the parser can subtract the base size from the record size without wrapping
  // below zero.
  return set->recordSize >= ZEF_Point_baseSize(set->shortForm != 0);
}

// The outputs stay within what the writers have always been able to hold.
constexpr std::uint64_t kOutputMax = std::uint64_t{1} << 30;

// Where each point's extra data sits in the set's side table, found in
// constant time: a bit per point and the entries before each 64 points.
class ExtrasLookup {
 public:
  // Keeps a reference to the set's extraData, so the set must outlive the lookup and its table
  // must not change meanwhile. The rank found by of() is used as a table index, which holds only
  // while the entries are in ascending point number with no number twice.
  explicit ExtrasLookup(const PointSet& set) : extras_(set.extraData) {
    if (extras_.empty()) return;
    // The extra word means there is at least one even for a set without points, so an empty bits_
    // stands for "no extras at all".
    const std::size_t words = set.points.size() / 64 + 1;
    bits_.assign(words, 0);
    for (std::size_t i = 0; i < extras_.size(); ++i) {
      const std::uint32_t n = extras_.numberAt(i);
      if (n < set.points.size()) bits_[n / 64] |= std::uint64_t{1} << (n % 64);
    }
    before_.resize(words);
    std::uint32_t sum = 0;
    for (std::size_t w = 0; w < words; ++w) {
      // Stored before adding this word's own bits, so that before_[w] counts only the entries of
      // earlier words.
      before_[w] = sum;
      sum += static_cast<std::uint32_t>(std::popcount(bits_[w]));
    }
  }
  // Point n's extra bytes, or none.
  std::span<const std::uint8_t> of(std::uint32_t n) const {
    // Once there are extras, n must be a valid point number, as the word index is not checked.
    if (bits_.empty()) return {};
    const std::uint64_t word = bits_[n / 64];
    const std::uint64_t bit = std::uint64_t{1} << (n % 64);
    if ((word & bit) == 0) return {};
    // The rank is the entries in earlier words plus the set bits below n in its own word. With
    // extras on points 3, 64 and 70, point 70 lies in word 1 at bit 6: before_[1] is 1, one lower
    // bit is set, so its bytes are entry 2.
    return extras_.bytesAt(before_[n / 64] + std::popcount(word & (bit - 1)));
  }

 private:
  const PointExtras& extras_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> before_;
};

// Fewer than four bytes are compared as if zero bytes followed them.
bool firstFourSet(std::span<const std::uint8_t> bytes) {
  std::uint8_t head[4] = {};
  std::memcpy(head, bytes.data(), std::min<std::size_t>(bytes.size(), 4));
  return zef::bytes::loadLe32(head) != 0;
}

// The points in sorted order. They are read at random places of a list of
// many MiB: each read asks for one a few points ahead, so that the misses
// overlap instead of coming one after the other.
class SortedWalk {
 public:
  // Holds a bare pointer and a span, so neither the point list nor the order may be resized during
  // the walk.
  SortedWalk(const PointSet& set, std::span<const std::uint64_t> order)
      : points_(set.points.data()), order_(order) {}
  std::size_t size() const { return order_.size(); }
  // The low 32 bits of an order entry are the point number; the cast drops the upper half.
  std::uint32_t number(std::size_t i) const { return static_cast<std::uint32_t>(order_[i]); }
  const PointWords& at(std::size_t i) const {
    // The bound protects the read of order_ itself, so the last 16 steps fetch nothing ahead.
    if (i + kAhead < order_.size()) __builtin_prefetch(points_ + number(i + kAhead));
    return points_[number(i)];
  }

 private:
  static constexpr std::size_t kAhead = 16;
  const PointWords* points_;
  std::span<const std::uint64_t> order_;
};

// Writes at a cursor into a buffer the size of the whole output.
class Out {
 public:
  // There is no end check here: the size computed by the writer must equal, byte for byte, what is
  // put through this cursor.
  explicit Out(std::uint8_t* at) : at_(at) {}
  template <std::size_t N>
  void put(const StoredHeader<N>& h) {
    std::memcpy(at_, h.bytes().data(), N);
    at_ += N;
  }
  // `length` bytes: the first ones of `bytes`, zero after them.
  void padded(std::span<const std::uint8_t> bytes, std::size_t length) {
    const std::size_t n = std::min(bytes.size(), length);
    // An empty span may carry a null pointer, which memcpy must not be given even for a length of
    // zero.
    if (n > 0) std::memcpy(at_, bytes.data(), n);
    if (length > n) std::memset(at_ + n, 0, length - n);
    at_ += length;
  }
  // Hands out the next n bytes uncleared; the caller has to fill them all.
  std::uint8_t* take(std::size_t n) {
    std::uint8_t* p = at_;
    at_ += n;
    return p;
  }

 private:
  std::uint8_t* at_;
};

// Has to mirror writeExtrasBlock exactly, including the zero word that only versioned sets get,
// because the buffer is sized from it.
std::uint64_t extrasBlockBytes(const PointSet& set) {
  if (set.extras.empty()) return 0;
  return GpsExtrasBlock::kHeaderSize + (set.version != 0 ? GpsExtrasBlock::kZeroWordSize : 0u) +
         static_cast<std::uint64_t>(set.extras.size()) *
             (GpsExtrasBlock::kNumberSize + set.extraLength);
}

// The stored entry size includes the point number, which readExtras subtracts again. Shorter
// extras are padded with zeros so that all entries have the same length.
void writeExtrasBlock(Out& w, const PointSet& set) {
  using Block = GpsExtrasBlock;
  w.put(StoredHeader<Block::kHeaderSize>()
            .word(Block::kMagicAt, Block::kMagic)
            .word(Block::kCountAt, static_cast<std::uint32_t>(set.extras.size()))
            .word(Block::kEntrySizeAt, set.extraLength + Block::kNumberSize));
  if (set.version != 0) w.put(StoredHeader<Block::kZeroWordSize>());
  for (const PointExtraRef& e : set.extras) {
    w.put(StoredHeader<Block::kNumberSize>().word(Block::kNumberAt, e.pointNumber));
    w.padded(e.bytes, set.extraLength);
  }
}

// The sorted order, and the extras in it when they go to their own block:
// every point whose first four extra bytes are not all zero, numbered by its
// sorted position.
bool prepare(PointSet* set, std::vector<std::uint64_t>* order) {
  *order = ZEF_PointSet_sortedOrder(*set);
  // An empty order for a set that has points means that sorting failed; for a set without points
  // it is a valid result, and the output is then just headers.
  if (order->empty() && !set->points.empty()) return false;
  set->extraLength = std::min(set->extraLength, kPointExtraMax);
  set->extras.clear();
  // With the extras kept inside the records the list stays empty, so no block is written for them.
  if (!set->separateExtras || set->extraData.empty()) return true;
  try {
    const ExtrasLookup lookup(*set);
    for (std::size_t i = 0; i < order->size(); ++i) {
      const auto bytes = lookup.of(static_cast<std::uint32_t>((*order)[i]));
      // Only the first four bytes decide: extras of 0, 0, 0, 0, 5 are left out although the fifth
      // byte is set.
      if (!bytes.empty() && firstFourSet(bytes))
        set->extras.push_back({static_cast<std::uint32_t>(i), bytes});
    }
  } catch (const std::exception&) {
    std::vector<PointExtraRef>().swap(set->extras);
    return false;
  }
  return true;
}

// The output in one block of `size` bytes from `allocate` (null: no memory),
// filled by `fill`; its size, or none.
template <typename Allocate, typename Fill>
std::optional<std::size_t> build(std::uint64_t size, Allocate& allocate, Fill fill) {
  // The limit is tested before memory is asked for. The fill step cannot report failure, so
  // whatever can fail has to be settled before this call.
  if (size > kOutputMax) return std::nullopt;
  std::uint8_t* data = allocate(static_cast<std::size_t>(size));
  if (data == nullptr) return std::nullopt;
  fill(data);
  return static_cast<std::size_t>(size);
}

// Allocate: std::uint8_t* (std::size_t size), null when memory runs out.
template <typename Allocate>
std::optional<std::size_t> writeFormat1(PointSet* set, Allocate allocate) {
  // Format 1 holds three words per point and nothing more, so extras that are not separate are not
  // written in this format.
  std::vector<std::uint64_t> order;
  if (!set || !prepare(set, &order)) return std::nullopt;
  const auto count = static_cast<std::uint32_t>(set->points.size());
  const std::uint64_t size =
      GpsStampCountHeader::kSize + std::uint64_t{count} * 12 + extrasBlockBytes(*set);
  return build(size, allocate, [&](std::uint8_t* data) {
    Out w(data);
    w.put(StoredHeader<GpsStampCountHeader::kSize>()
              .word(GpsStampCountHeader::kStampAt, set->stamp)
              .word(GpsStampCountHeader::kCountAt, count));
    const SortedWalk walk(*set, order);
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const PointWords& p = walk.at(i);
      std::uint8_t* at = w.take(12);
      storeLe32(at, p.w0);
      storeLe32(at + 4, p.w1);
      storeLe32(at + 8, p.w2);
    }
    if (!set->extras.empty()) writeExtrasBlock(w, *set);
    // Scrambling runs over the finished buffer, header and extras block included, so it must
    // remain the last step.
    ZEF_RollState roll = ZEF_Roll_beginScramble();
    ZEF_Roll_scramble(&roll, data, static_cast<std::size_t>(size));
  });
}

template <typename Allocate>
std::optional<std::size_t> writeFormat2(PointSet* set, Allocate allocate) {
  std::vector<std::uint64_t> order;
  if (!set || !prepare(set, &order)) return std::nullopt;
  const bool shortForm = set->shortForm != 0;
  // The stored size of one record. Extra bytes kept inline count towards it, which is how the
  // parser later finds their length.
  std::uint32_t r = ZEF_Point_baseSize(shortForm);
  const bool inlineExtras = !set->separateExtras;
  if (inlineExtras) r += set->extraLength;
  const auto count = static_cast<std::uint32_t>(set->points.size());
  const auto extrasCount = static_cast<std::uint32_t>(set->extras.size());

  // Drops the index of an earlier write, so that a set that wants none does not get stale entries.
  set->index.clear();
  // The bucket size is half of what the extras leave of kPointIndexBudget: 10 extras of 8 bytes
  // take (8 + 4) * 10 = 120 off it first. If they take 4 more than the budget, the difference
  // wraps to 0xFFFFFFFC and the bucket becomes 0x7FFFFFFE.
  if (set->version != 0 && set->wantIndex) {
    // Unsigned on purpose: it is the arithmetic the devices' readers expect.
    const std::uint32_t bucket = (kPointIndexBudget - (set->extraLength + 4) * extrasCount) / 2;
    if (!ZEF_PointSet_buildIndex(set, order, r, bucket)) return std::nullopt;
  }
  const auto indexEntries = static_cast<std::uint32_t>(set->index.size());

  const std::uint32_t headerSize =
      set->version != 0 ? GpsVersionedHeader::kSize : GpsPlainHeader::kSize;
  const std::uint64_t recordsEnd = headerSize + static_cast<std::uint64_t>(count) * r;
  const std::uint64_t indexBytes =
      indexEntries
          ? GpsIndexBlock::kHeaderSize + std::uint64_t{GpsIndexBlock::kEntrySize} * indexEntries
          : 0;
  // The extras offset the header names counts the zero word whatever the version.
  const std::uint64_t extrasBytes =
      extrasCount ? GpsExtrasBlock::kHeaderSize + GpsExtrasBlock::kZeroWordSize +
                        static_cast<std::uint64_t>(extrasCount) *
                            (GpsExtrasBlock::kNumberSize + set->extraLength)
                  : 0;
  // The header stores these positions as 32-bit words, so the check also makes the narrowing casts
  // below lossless.
  if (recordsEnd + indexBytes + extrasBytes > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  // Uses the bytes really written: for version 0 with extras this is one zero word less than the
  // sum checked above.
  const std::uint64_t size = recordsEnd + indexBytes + extrasBlockBytes(*set);
  const ExtrasLookup lookup(*set);
  return build(size, allocate, [&](std::uint8_t* data) {
    Out w(data);
    const std::uint32_t date = ZEF_PointFormat_dateWord(set->stamp);
    if (set->version != 0) {
      using H = GpsVersionedHeader;
      w.put(StoredHeader<H::kSize>()
                .word(H::kVersionAt, set->version)
                .word(H::kStampAt, set->stamp)
                .word(H::kDateAt, date)
                .word(H::kCountAt, count)
                .word(H::kRecordSizeAt, r)
                .word(H::kFlagsAt,
                      shortForm ? kPointFlagScrambled | kPointFlagShort : kPointFlagScrambled)
                .word(H::kHeaderSizeAt, H::kSize)
                .word(H::kIndexOffsetAt, indexEntries ? static_cast<std::uint32_t>(recordsEnd) : 0)
                .word(H::kExtrasOffsetAt,
                      extrasCount ? static_cast<std::uint32_t>(recordsEnd + indexBytes) : 0));
    } else {
      using H = GpsPlainHeader;
      w.put(StoredHeader<H::kSize>()
                .word(H::kStampAt, set->stamp)
                .word(H::kDateAt, date)
                .word(H::kRecordSizeAt, r)
                .word(H::kCountAt, count));
    }
    const SortedWalk walk(*set, order);
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const PointWords& p = walk.at(i);
      // The side table goes by the point's number in the set, not by its place in the sorted
      // output, hence walk.number(i) and not i.
      const std::span<const std::uint8_t> extra =
          inlineExtras ? lookup.of(walk.number(i)) : std::span<const std::uint8_t>{};
      ZEF_Point_writeBlock(std::span(w.take(r), r), p, extra, r, shortForm);
    }
    // The index must directly follow the records and the extras block must follow the index, since
    // the header's offsets were computed for that order.
    if (indexEntries) {
      using Block = GpsIndexBlock;
      w.put(StoredHeader<Block::kHeaderSize>().word(Block::kCountAt, indexEntries));
      for (const PointIndexEntry& b : set->index) {
        // Each bucket covers consecutive sorted points: firstPoint 100 with pointCount 50 takes
        // its two coordinates from order[100] and order[149]. A bucket without points would break
        // the second lookup.
        const auto first = ZEF_PointSet_keyCoordinate(order[b.firstPoint]);
        const auto last = ZEF_PointSet_keyCoordinate(order[b.firstPoint + b.pointCount - 1]);
        w.put(StoredHeader<Block::kEntrySize>()
                  .word(Block::kFirstCoordinateAt, static_cast<std::uint32_t>(first))
                  .word(Block::kLastCoordinateAt, static_cast<std::uint32_t>(last))
                  .word(Block::kFirstPointAt, b.firstPoint)
                  .word(Block::kPointCountAt, b.pointCount));
      }
    }
    if (extrasCount) writeExtrasBlock(w, *set);
  });
}

// One allocation of exactly the output's size, written over at once.
auto vectorSink(std::vector<std::uint8_t>* out) {
  // The vector must outlive the returned sink. When resizing throws, its memory is released and
  // null tells build to give up.
  return [out](std::size_t size) -> std::uint8_t* {
    try {
      out->resize(size);
    } catch (const std::exception&) {
      std::vector<std::uint8_t>().swap(*out);
      return nullptr;
    }
    return out->data();
  };
}

// Returns a block from ZEF_Mem_alloc that then belongs to the caller. The size is set only on
// success, and a null result leaves nothing to free, because build cannot fail once it has its
// memory.
template <typename Write>
std::uint8_t* toBlock(PointSet* set, std::uint32_t* sizeOut, Write write) {
  std::uint8_t* block = nullptr;
  const auto size = write(set, [&block](std::size_t n) {
    block = static_cast<std::uint8_t*>(ZEF_Mem_alloc(n));
    return block;
  });
  if (!size) return nullptr;
  if (sizeOut) *sizeOut = static_cast<std::uint32_t>(*size);
  return block;
}

template <typename Write>
bool toVector(PointSet* set, std::vector<std::uint8_t>* out, Write write) {
  if (!out) return false;
  // Clearing keeps the capacity, so a vector used again may need no new allocation; on failure the
  // memory is given up and the vector is left empty.
  out->clear();
  if (write(set, vectorSink(out))) return true;
  std::vector<std::uint8_t>().swap(*out);
  return false;
}

}  // namespace

// Packs the calendar date as decimal digits: year 2001, month 2, day 3 gives 2001 * 10000 + 2 *
// 100 + 3 = 20010203.
std::uint32_t ZEF_PointFormat_dateWord(std::uint32_t stamp) {
  ZEF_DateTime date;
  ZEF_Date_fromSeconds(stamp, &date);
  return static_cast<std::uint32_t>(date.year) * 10000u + date.month * 100u + date.day;
}

// Gets the stamp by the same first-word rule as readHeader, without parsing the records. The head
// must be descrambled and, for a versioned header, reach through the stamp word.
std::uint32_t ZEF_PointFormat_stamp(std::span<const std::uint8_t> head) {
  const std::uint32_t first = le32(head, GpsVersionedHeader::kVersionAt);
  return ZEF_PointFormat_isVersion(first) ? le32(head, GpsVersionedHeader::kStampAt) : first;
}

// Returns 1 on success and 0 on failure, when the set is left cleared. Earlier contents of the set
// are discarded in either case, and a null set is refused.
int ZEF_PointSet_parse(std::span<const std::uint8_t> data, PointSet* set,
                       const PointTypeFilter* filter, bool format2) {
  if (!set) return 0;
  ZEF_PointSet_clear(set);
  set->separateExtras = 0;
  set->extraLength = 0;
  Layout layout;
  if (!readHeader(data, format2, set, &layout)) {
    ZEF_PointSet_clear(set);
    return 0;
  }
  // Only valid because readHeader has already refused a start beyond the data.
  const std::span<const std::uint8_t> records = data.subspan(layout.start);
  if (!ZEF_PointSet_addRecords(records, set->recordSize, set, layout.count, nullptr, format2,
                               (layout.flags & kPointFlagScrambled) != 0)) {
    ZEF_PointSet_clear(set);
    return 0;
  }
  // Without a separate block, whatever a record has beyond its base size is its inline extra data:
  // a record 4 bytes longer than the base gives a length of 4.
  if (!readExtras(data, layout.extrasAt, set->version, set)) {
    const std::uint32_t base = ZEF_Point_baseSize(set->shortForm != 0);
    set->extraLength = std::min(set->recordSize - base, kPointExtraMax);
  }
  // Runs last because the extras entries number the points as they were read, before any are
  // filtered.
  if (filter) ZEF_PointSet_filter(set, *filter);
  return 1;
}

std::uint8_t* ZEF_PointSet_toFormat1(PointSet* set, std::uint32_t* sizeOut) {
  return toBlock(set, sizeOut,
                 [](PointSet* s, auto allocate) { return writeFormat1(s, allocate); });
}

std::uint8_t* ZEF_PointSet_toFormat2(PointSet* set, std::uint32_t* sizeOut) {
  return toBlock(set, sizeOut,
                 [](PointSet* s, auto allocate) { return writeFormat2(s, allocate); });
}

bool ZEF_PointSet_writeFormat1(PointSet* set, std::vector<std::uint8_t>* out) {
  return toVector(set, out, [](PointSet* s, auto allocate) { return writeFormat1(s, allocate); });
}

bool ZEF_PointSet_writeFormat2(PointSet* set, std::vector<std::uint8_t>* out) {
  return toVector(set, out, [](PointSet* s, auto allocate) { return writeFormat2(s, allocate); });
}
