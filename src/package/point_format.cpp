#include "package/point_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "package/roll.h"
#include "zef_common/bytes.h"
#include "zef_common/date.h"
#include "zef_common/mem.h"
#include "zef_common/stream.h"

namespace {

using zef::bytes::le32;
using zef::bytes::storeLe32;

// Header sizes of the layouts without a version header.
constexpr std::uint32_t kFormat2PlainHeader = 16;
constexpr std::uint32_t kSizedHeader = 20;
constexpr std::uint32_t kStampCountHeader = 8;
// Extras block: magic, entry count, entry size (and a zero word after a version header).
constexpr std::uint32_t kExtrasHeader = 12;
constexpr std::uint32_t kExtrasNumberSize = 4;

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
  const std::size_t z = data.size();
  if (at + 4 >= z || le32(data, static_cast<std::size_t>(at)) != kPointExtrasMagic) return false;
  const std::uint64_t header = kExtrasHeader + (version == 1 ? 4u : 0u);
  if (at + header > z) return false;
  const auto pos = static_cast<std::size_t>(at);
  const std::uint32_t declared = le32(data, pos + 4);
  const std::uint32_t entrySize = le32(data, pos + 8);
  // An entry must at least hold its point number.
  if (entrySize < kExtrasNumberSize) return false;
  const std::size_t first = pos + static_cast<std::size_t>(header);
  const std::uint64_t fit = (z - first) / entrySize;
  const std::uint64_t count = std::min<std::uint64_t>(declared, fit);
  const std::uint32_t length = entrySize - kExtrasNumberSize;
  const std::uint32_t kept = std::min(length, kPointExtraMax);
  const std::uint8_t* p = data.data() + first;
  for (std::uint64_t i = 0; i < count; ++i, p += entrySize) {
    const std::uint32_t number = zef::bytes::loadLe32(p);
    if (number >= set->points.size()) continue;
    std::memcpy(set->points[number].record.extra.data(), p + kExtrasNumberSize, kept);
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
  const std::uint32_t v = le32(data, 0);
  if (v == 1 || v == 2) {
    if (z < point_header::kSize) return false;
    set->version = v;
    set->stamp = le32(data, point_header::kStamp);
    set->recordSize = le32(data, point_header::kRecordSize);
    set->wantIndex = le32(data, point_header::kIndexOffset) != 0 ? 1 : 0;
    out->count = le32(data, point_header::kCount);
    out->start = le32(data, point_header::kHeaderSize);
    out->flags = le32(data, point_header::kFlags);
    out->extrasAt = le32(data, point_header::kExtrasOffset);
  } else {
    set->version = 0;
    set->wantIndex = 0;
    set->stamp = v;
    if (format2) {
      if (z < kFormat2PlainHeader) return false;
      set->recordSize = le32(data, 8);
      out->count = le32(data, 12);
      out->start = kFormat2PlainHeader;
      out->flags = isShortSize(set->recordSize) ? 3 : 1;
    } else if (le32(data, 4) == kPointSizedLayoutMark) {
      if (z < kSizedHeader) return false;
      set->recordSize = le32(data, 12);
      out->count = le32(data, 16);
      out->start = kSizedHeader;
      out->flags = isShortSize(set->recordSize) ? 2 : 0;
    } else {
      if (z < kStampCountHeader) return false;
      set->recordSize = kPointBaseLong;
      out->count = le32(data, 4);
      out->start = kStampCountHeader;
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
  bool ok() const { return ok_; }

  void word(std::uint32_t v) {
    std::uint8_t b[4];
    storeLe32(b, v);
    bytes(b, 4);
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

void writeExtrasBlock(Writer& w, const PointSet& set) {
  w.word(kPointExtrasMagic);
  w.word(static_cast<std::uint32_t>(set.extras.size()));
  w.word(set.extraLength + kExtrasNumberSize);
  if (set.version != 0) w.word(0);
  for (const PointExtraRef& e : set.extras) {
    w.word(e.pointNumber);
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
  w.word(set->stamp);
  w.word(static_cast<std::uint32_t>(set->points.size()));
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

  const std::uint32_t headerSize = set->version != 0 ? point_header::kSize : 16;
  const std::uint64_t recordsEnd = headerSize + static_cast<std::uint64_t>(count) * r;
  const std::uint64_t indexBytes = indexEntries ? 4 + 16ull * indexEntries : 0;
  const std::uint64_t extrasBytes =
      extrasCount ? 16 + static_cast<std::uint64_t>(extrasCount) * (4 + set->extraLength) : 0;
  if (recordsEnd + indexBytes + extrasBytes > std::numeric_limits<std::int32_t>::max()) {
    return nullptr;
  }

  Writer w;
  const std::uint32_t date = ZEF_PointFormat_dateWord(set->stamp);
  if (set->version != 0) {
    w.word(set->version);
    w.word(set->stamp);
    w.word(date);
    w.word(count);
    w.word(r);
    w.word(shortForm ? kPointFlagScrambled | kPointFlagShort : kPointFlagScrambled);
    w.word(point_header::kSize);
    w.word(indexEntries ? static_cast<std::uint32_t>(recordsEnd) : 0);
    w.word(extrasCount ? static_cast<std::uint32_t>(recordsEnd + indexBytes) : 0);
  } else {
    w.word(set->stamp);
    w.word(date);
    w.word(r);
    w.word(count);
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
    w.word(indexEntries);
    for (const PointIndexEntry& b : set->index) {
      w.word(static_cast<std::uint32_t>(ZEF_Point_coordinate2(set->points[b.firstPoint].record)));
      w.word(static_cast<std::uint32_t>(
          ZEF_Point_coordinate2(set->points[b.firstPoint + b.pointCount - 1].record)));
      w.word(b.firstPoint);
      w.word(b.pointCount);
    }
  }
  if (extrasCount) writeExtrasBlock(w, *set);
  return w.take(sizeOut, [](std::uint8_t*, std::uint32_t) {});
}
