#include "package/point_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "package/roll.h"
#include "package/stored_header.h"
#include "zef_common/bytes.h"
#include "zef_common/date.h"
#include "zef_common/mem.h"
#include "zef_common/stream.h"

namespace {

using zef::bytes::le32;
using zef::bytes::storeLe32;

bool isShortSize(std::uint32_t recordSize) { return recordSize == 9 || recordSize == 13; }

// Where the records of a section lie and how they are read.
struct Layout {
  std::uint32_t count = 0;
  std::uint32_t start = 0;
  std::uint32_t flags = 0;
  std::uint64_t extrasAt = 0;
};

// Copies the extras block at `at` into the parsed points; false when there is
// no usable block there.
bool readExtras(std::span<const std::uint8_t> data, std::uint64_t at, std::uint32_t version,
                PointSet* set) {
  using Block = GpsExtrasBlock;
  const std::size_t z = data.size();
  if (at + 4 >= z || le32(data, static_cast<std::size_t>(at) + Block::kMagicAt) != Block::kMagic)
    return false;
  const std::uint64_t header = Block::kHeaderSize + (version == 1 ? Block::kZeroWordSize : 0u);
  if (at + header > z) return false;
  const auto pos = static_cast<std::size_t>(at);
  const std::uint32_t declared = le32(data, pos + Block::kCountAt);
  const std::uint32_t entrySize = le32(data, pos + Block::kEntrySizeAt);
  // An entry must at least hold its point number.
  if (entrySize < Block::kNumberSize) return false;
  const std::size_t first = pos + static_cast<std::size_t>(header);
  const std::uint64_t fit = (z - first) / entrySize;
  const std::uint64_t count = std::min<std::uint64_t>(declared, fit);
  const std::uint32_t length = entrySize - Block::kNumberSize;
  const std::uint32_t kept = std::min(length, kPointExtraMax);
  const std::uint8_t* p = data.data() + first;
  for (std::uint64_t i = 0; i < count; ++i, p += entrySize) {
    const std::uint32_t number = zef::bytes::loadLe32(p + Block::kNumberAt);
    if (number >= set->points.size()) continue;
    std::memcpy(set->points[number].record.extra.data(), p + Block::kNumberSize, kept);
  }
  set->separateExtras = 1;
  set->extraLength = kept;
  return true;
}

// Reads the header words into the set and the layout; false when the header
// does not fit or cannot describe records.
bool readHeader(std::span<const std::uint8_t> data, bool format2, PointSet* set, Layout* out) {
  const std::size_t z = data.size();
  if (z < 4) return false;
  const std::uint32_t v = le32(data, GpsVersionedHeader::kVersionAt);
  if (ZEF_PointFormat_isVersion(v)) {
    using H = GpsVersionedHeader;
    if (z < H::kSize) return false;
    set->version = v;
    set->stamp = le32(data, H::kStampAt);
    set->recordSize = le32(data, H::kRecordSizeAt);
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
      set->recordSize = kPointBaseLong;
      out->count = le32(data, H::kCountAt);
      out->start = H::kSize;
      out->flags = 0;
    }
    out->extrasAt = static_cast<std::uint64_t>(out->start) +
                    static_cast<std::uint64_t>(out->count) * set->recordSize;
  }
  set->shortForm = (out->flags & kPointFlagShort) ? 1 : 0;
  if (out->start > z) return false;
  return set->recordSize >= ZEF_Point_baseSize(set->shortForm != 0);
}

// Appends to a growable memory stream in chunks; remembers the first failure.
class Writer {
 public:
  Writer() : stream_(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE)) {
    ok_ = stream_ != nullptr;
    try {
      chunk_.reserve(kChunk + 128);
    } catch (const std::exception&) {
      ok_ = false;
    }
  }

  void bytes(const std::uint8_t* p, std::size_t n) {
    if (!ok_ || n == 0) return;
    if (chunk_.size() + n > kChunk) flush();
    if (n >= kChunk) {
      put(p, n);
      return;
    }
    chunk_.insert(chunk_.end(), p, p + n);
  }
  // Room for n bytes at the end of the chunk, to be filled by the caller.
  std::uint8_t* reserve(std::size_t n) {
    if (chunk_.size() + n > kChunk) flush();
    const std::size_t at = chunk_.size();
    chunk_.resize(at + n);
    return chunk_.data() + at;
  }
  void flush() {
    if (!chunk_.empty()) put(chunk_.data(), chunk_.size());
    chunk_.clear();
  }

  // Copies the stream out, after `finish` had its way with the bytes.
  template <typename Finish>
  std::uint8_t* take(std::uint32_t* sizeOut, Finish finish) {
    flush();
    if (!ok_) return nullptr;
    const auto size = static_cast<std::uint32_t>(ZEF_Stream_size(stream_.get()));
    std::uint8_t* data = ZEF_Stream_memoryData(stream_.get());
    if (!data || size == 0) return nullptr;
    finish(data, size);
    auto* out = static_cast<std::uint8_t*>(ZEF_Mem_alloc(size));
    if (!out) return nullptr;
    std::memcpy(out, data, size);
    if (sizeOut) *sizeOut = size;
    return out;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;

  void put(const std::uint8_t* p, std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      ok_ = false;
      return;
    }
    const auto want = static_cast<std::int32_t>(n);
    if (ZEF_Stream_write(stream_.get(), p, want) != want) ok_ = false;
  }

  ZEF_StreamPtr stream_;
  std::vector<std::uint8_t> chunk_;
  bool ok_ = false;
};

template <std::size_t N>
void put(Writer& w, const StoredHeader<N>& h) {
  w.bytes(h.bytes().data(), N);
}

void writeExtrasBlock(Writer& w, const PointSet& set) {
  using Block = GpsExtrasBlock;
  put(w, StoredHeader<Block::kHeaderSize>()
             .word(Block::kMagicAt, Block::kMagic)
             .word(Block::kCountAt, static_cast<std::uint32_t>(set.extras.size()))
             .word(Block::kEntrySizeAt, set.extraLength + Block::kNumberSize));
  if (set.version != 0) put(w, StoredHeader<Block::kZeroWordSize>());
  for (const PointExtraRef& e : set.extras) {
    put(w, StoredHeader<Block::kNumberSize>().word(Block::kNumberAt, e.pointNumber));
    w.bytes(e.record->extra.data(), set.extraLength);
  }
}

// Sort, and collect the extras when they go to their own block.
bool prepare(PointSet* set) {
  if (!ZEF_PointSet_sort(set)) return false;
  set->extraLength = std::min(set->extraLength, kPointExtraMax);
  if (set->separateExtras) return ZEF_PointSet_collectExtras(set) != 0;
  set->extras.clear();
  return true;
}

}  // namespace

std::uint32_t ZEF_PointFormat_dateWord(std::uint32_t stamp) {
  ZEF_DateTime date;
  ZEF_Date_fromSeconds(stamp, &date);
  return static_cast<std::uint32_t>(date.year) * 10000u + date.month * 100u + date.day;
}

std::uint32_t ZEF_PointFormat_stamp(std::span<const std::uint8_t> head) {
  const std::uint32_t first = le32(head, GpsVersionedHeader::kVersionAt);
  return ZEF_PointFormat_isVersion(first) ? le32(head, GpsVersionedHeader::kStampAt) : first;
}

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
  const std::span<const std::uint8_t> records = data.subspan(layout.start);
  if (!ZEF_PointSet_addRecords(records, set->recordSize, set, layout.count, nullptr, format2,
                               (layout.flags & kPointFlagScrambled) != 0)) {
    ZEF_PointSet_clear(set);
    return 0;
  }
  if (!readExtras(data, layout.extrasAt, set->version, set)) {
    const std::uint32_t base = ZEF_Point_baseSize(set->shortForm != 0);
    set->extraLength = std::min(set->recordSize - base, kPointExtraMax);
  }
  if (filter) ZEF_PointSet_filter(set, *filter);
  return 1;
}

std::uint8_t* ZEF_PointSet_toFormat1(PointSet* set, std::uint32_t* sizeOut) {
  if (!set || !prepare(set)) return nullptr;
  Writer w;
  put(w, StoredHeader<GpsStampCountHeader::kSize>()
             .word(GpsStampCountHeader::kStampAt, set->stamp)
             .word(GpsStampCountHeader::kCountAt, static_cast<std::uint32_t>(set->points.size())));
  for (const PointEntry& e : set->points) {
    std::uint8_t* p = w.reserve(12);
    storeLe32(p, e.record.w0);
    storeLe32(p + 4, e.record.w1);
    storeLe32(p + 8, e.record.w2);
  }
  if (!set->extras.empty()) writeExtrasBlock(w, *set);
  return w.take(sizeOut, [](std::uint8_t* data, std::uint32_t size) {
    ZEF_RollState roll = ZEF_Roll_beginScramble();
    ZEF_Roll_scramble(&roll, data, size);
  });
}

std::uint8_t* ZEF_PointSet_toFormat2(PointSet* set, std::uint32_t* sizeOut) {
  if (!set || !prepare(set)) return nullptr;
  const bool shortForm = set->shortForm != 0;
  std::uint32_t r = ZEF_Point_baseSize(shortForm);
  if (!set->separateExtras) r += set->extraLength;
  const auto count = static_cast<std::uint32_t>(set->points.size());
  const auto extrasCount = static_cast<std::uint32_t>(set->extras.size());

  set->index.clear();
  if (set->version != 0 && set->wantIndex) {
    // Unsigned on purpose: it is the arithmetic the devices' readers expect.
    const std::uint32_t bucket = (kPointIndexBudget - (set->extraLength + 4) * extrasCount) / 2;
    if (!ZEF_PointSet_buildIndex(set, r, bucket)) return nullptr;
  }
  const auto indexEntries = static_cast<std::uint32_t>(set->index.size());

  const std::uint32_t headerSize =
      set->version != 0 ? GpsVersionedHeader::kSize : GpsPlainHeader::kSize;
  const std::uint64_t recordsEnd = headerSize + static_cast<std::uint64_t>(count) * r;
  const std::uint64_t indexBytes =
      indexEntries
          ? GpsIndexBlock::kHeaderSize + std::uint64_t{GpsIndexBlock::kEntrySize} * indexEntries
          : 0;
  const std::uint64_t extrasBytes =
      extrasCount ? GpsExtrasBlock::kHeaderSize + GpsExtrasBlock::kZeroWordSize +
                        static_cast<std::uint64_t>(extrasCount) *
                            (GpsExtrasBlock::kNumberSize + set->extraLength)
                  : 0;
  if (recordsEnd + indexBytes + extrasBytes > std::numeric_limits<std::int32_t>::max()) {
    return nullptr;
  }

  Writer w;
  const std::uint32_t date = ZEF_PointFormat_dateWord(set->stamp);
  if (set->version != 0) {
    using H = GpsVersionedHeader;
    put(w, StoredHeader<H::kSize>()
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
    put(w, StoredHeader<H::kSize>()
               .word(H::kStampAt, set->stamp)
               .word(H::kDateAt, date)
               .word(H::kRecordSizeAt, r)
               .word(H::kCountAt, count));
  }
  for (const PointEntry& e : set->points) {
    std::span<std::uint8_t> out(w.reserve(r), r);
    if (shortForm) {
      ZEF_Point_writeBlock9(out, e.record, r);
    } else {
      ZEF_Point_writeBlock12(out, e.record, r);
    }
  }
  if (indexEntries) {
    using Block = GpsIndexBlock;
    put(w, StoredHeader<Block::kHeaderSize>().word(Block::kCountAt, indexEntries));
    for (const PointIndexEntry& b : set->index) {
      const auto first = ZEF_Point_coordinate2(set->points[b.firstPoint].record);
      const auto last = ZEF_Point_coordinate2(set->points[b.firstPoint + b.pointCount - 1].record);
      put(w, StoredHeader<Block::kEntrySize>()
                 .word(Block::kFirstCoordinateAt, static_cast<std::uint32_t>(first))
                 .word(Block::kLastCoordinateAt, static_cast<std::uint32_t>(last))
                 .word(Block::kFirstPointAt, b.firstPoint)
                 .word(Block::kPointCountAt, b.pointCount));
    }
  }
  if (extrasCount) writeExtrasBlock(w, *set);
  return w.take(sizeOut, [](std::uint8_t*, std::uint32_t) {});
}
