/*
 * Turns readable points into stored records and wraps them in a complete section. The section
 * builder first refuses recipes its layout cannot hold, then fixes the record size, encodes the
 * records and works out the index buckets. Output order is header, records, index, extras, and the
 * versioned header carries offsets computed ahead for the last two, so sizes and append order must
 * stay in step. Scrambling comes last because it runs over the finished bytes. An empty vector
 * means refusal.
 */
#include "package/builder/point_encoder.h"

#include <algorithm>
#include <cstring>

#include "package/point_format.h"
#include "package/roll.h"
#include "package/stored_header.h"

namespace {

// The refusal value. Encoding zero points into records also gives an empty vector, so only a
// section, which has at least its header, tells the two apart.
std::vector<std::uint8_t> fail() { return {}; }

bool isShortSize(std::uint32_t recordSize) { return recordSize == 9 || recordSize == 13; }

// Which stored form a layout's records take.
PointStoredForm formOf(const GpsSectionSpec& recipe, bool shortForm) {
  switch (recipe.layout) {
    case GpsSectionLayout::versioned:
      // Only the versioned layout lets the flags choose between block and plain block records; the
      // other layouts ignore them.
      if (recipe.flags & kPointFlagScrambled) {
        return shortForm ? PointStoredForm::block9 : PointStoredForm::block12;
      }
      return shortForm ? PointStoredForm::plainBlock9 : PointStoredForm::plainBlock12;
    case GpsSectionLayout::format2Plain:
      return shortForm ? PointStoredForm::block9 : PointStoredForm::block12;
    case GpsSectionLayout::sized:
      return shortForm ? PointStoredForm::raw9 : PointStoredForm::raw12;
    case GpsSectionLayout::stampCount:
      return PointStoredForm::raw12;
  }
  return PointStoredForm::raw12;
}

// Entries have one fixed size and carry their point's number, because points without extra bytes
// are skipped. If only points 0 and 2 of three have extras, the count is 2 and the entries are
// numbered 0 and 2.
void putExtrasBlock(std::vector<std::uint8_t>& out, std::span<const PointSpec> points,
                    const GpsSectionSpec& recipe) {
  using Block = GpsExtrasBlock;
  std::uint32_t count = 0;
  for (const PointSpec& p : points) count += p.extra.empty() ? 0 : 1;
  StoredHeader<Block::kHeaderSize>()
      .word(Block::kMagicAt, Block::kMagic)
      .word(Block::kCountAt, count)
      .word(Block::kEntrySizeAt, recipe.extraLength + Block::kNumberSize)
      .appendTo(out);
  // The parser expects the zero word only after a version 1 header.
  if (recipe.layout == GpsSectionLayout::versioned && recipe.version == 1)
    StoredHeader<Block::kZeroWordSize>().appendTo(out);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].extra.empty()) continue;
    StoredHeader<Block::kNumberSize>()
        .word(Block::kNumberAt, static_cast<std::uint32_t>(i))
        .appendTo(out);
    const std::size_t at = out.size();
    // Zero fill pads extras shorter than extraLength, and longer ones are cut, so each entry
    // matches the size announced in the block header. The write position is kept as an offset
    // since resizing may move the buffer.
    out.resize(at + recipe.extraLength, 0);
    std::memcpy(out.data() + at, points[i].extra.data(),
                std::min<std::size_t>(points[i].extra.size(), recipe.extraLength));
  }
}

}  // namespace

// The extra bytes are not among these fields; the record function copies them separately.
PointFields ZEF_PointEncoder_fields(const PointSpec& point) {
  PointFields f;
  f.coordinate1 = point.coordinate1;
  f.coordinate2 = point.coordinate2;
  f.type = point.type;
  f.span = point.span;
  f.direction = point.direction;
  f.speed = point.speed;
  f.secondSpeed = point.secondSpeed;
  f.flag = point.flag;
  return f;
}

PointRecord ZEF_PointEncoder_record(const PointSpec& point) {
  PointRecord r;
  if (point.extended) {
    ZEF_Point_encodeExtended(ZEF_PointEncoder_fields(point), &r);
  } else {
    ZEF_Point_encodeLegacy(ZEF_PointEncoder_fields(point), &r);
  }
  // Bounded by the record's room for extras, so a longer vector is cut here instead of overrunning
  // the array.
  std::copy_n(point.extra.begin(), std::min<std::size_t>(point.extra.size(), kPointExtraMax),
              r.extra.begin());
  return r;
}

std::vector<std::uint8_t> ZEF_PointEncoder_records(std::span<const PointSpec> points,
                                                   PointStoredForm form, std::uint32_t recordSize) {
  const bool shortForm = ZEF_Point_isShort(form);
  if (recordSize == 0) recordSize = ZEF_Point_baseSize(shortForm);
  // A record may be larger than its base, the surplus holding extra bytes, but never smaller. With
  // a base of 12 and a recordSize of 16, three points take 48 bytes and the last one starts at 32.
  if (recordSize < ZEF_Point_baseSize(shortForm)) return fail();
  std::vector<std::uint8_t> out(points.size() * recordSize);
  for (std::size_t i = 0; i < points.size(); ++i) {
    PointRecord r = ZEF_PointEncoder_record(points[i]);
    // Conversion has to come before writing, as the short forms have no room for the extended
    // encoding.
    if (shortForm) ZEF_Point_toLegacy(&r);
    ZEF_Point_writeStored(std::span(out).subspan(i * recordSize, recordSize), r, recordSize, form);
  }
  return out;
}

void ZEF_PointEncoder_rollScramble(std::vector<std::uint8_t>& bytes) {
  ZEF_RollState roll = ZEF_Roll_beginScramble();
  ZEF_Roll_scramble(&roll, bytes);
}

std::vector<std::uint8_t> ZEF_PointEncoder_section(std::span<const PointSpec> points,
                                                   const GpsSectionSpec& recipe) {
  if (recipe.extraLength > kPointExtraMax) return fail();
  const bool versioned = recipe.layout == GpsSectionLayout::versioned;
  if (versioned && !ZEF_PointFormat_isVersion(recipe.version)) return fail();
  // These layouts begin with the stamp where the versioned one has its version, so a stamp equal
  // to a valid version would make the section ambiguous. They also have no header field to locate
  // an index.
  if (!versioned && (recipe.index || ZEF_PointFormat_isVersion(recipe.stamp))) return fail();

  // For the versioned layout the flag bit decides and recipe.shortForm is ignored, which keeps the
  // records in agreement with the flags word written to the header.
  bool shortForm = versioned ? (recipe.flags & kPointFlagShort) != 0 : recipe.shortForm;
  if (recipe.layout == GpsSectionLayout::stampCount) {
    // This header stores no record size, so the records must be exactly the 12-byte base, with
    // extras going to their own block if there are any.
    if (shortForm || (recipe.extraLength && !recipe.separateExtras)) return fail();
  }
  const std::uint32_t recordSize =
      ZEF_Point_baseSize(shortForm) + (recipe.separateExtras ? 0 : recipe.extraLength);
  const bool sizeDecides =
      recipe.layout == GpsSectionLayout::format2Plain || recipe.layout == GpsSectionLayout::sized;
  // A reader of these layouts infers the form from the record size. A long base with 1 extra byte
  // gives 13, which would read as short, and a short base with 2 gives 11, which would read as
  // long; both are refused.
  if (sizeDecides && shortForm != isShortSize(recordSize)) return fail();

  const auto count = static_cast<std::uint32_t>(points.size());
  const std::vector<std::uint8_t> records =
      ZEF_PointEncoder_records(points, formOf(recipe, shortForm), recordSize);
  // When separate extras are requested but no point has them, no block is written and the
  // versioned header's offset stays 0.
  const bool anyExtras =
      recipe.separateExtras && std::any_of(points.begin(), points.end(),
                                           [](const PointSpec& p) { return !p.extra.empty(); });
  // In stored order: the parser does not need the index sorted.
  std::vector<std::uint32_t> buckets;
  // Holds the number of each bucket's first point. Ten points with a step of 4 give 0, 4 and 8.
  if (recipe.index && count) {
    const std::uint32_t step = recipe.indexBucketPoints ? recipe.indexBucketPoints : count;
    for (std::uint32_t s = 0; s < count; s += step) buckets.push_back(s);
  }

  std::vector<std::uint8_t> out;
  switch (recipe.layout) {
    case GpsSectionLayout::versioned: {
      using H = GpsVersionedHeader;
      // Offsets count from the start of the section and are computed before anything is appended,
      // so they rely on the index directly following the records and the extras following the
      // index.
      const std::uint32_t recordsEnd = H::kSize + count * recordSize;
      // An index requested for zero points still takes up its block header, with a bucket count of
      // 0.
      const std::uint32_t indexBytes =
          recipe.index ? GpsIndexBlock::kHeaderSize +
                             GpsIndexBlock::kEntrySize * static_cast<std::uint32_t>(buckets.size())
                       : 0;
      StoredHeader<H::kSize>()
          .word(H::kVersionAt, recipe.version)
          .word(H::kStampAt, recipe.stamp)
          .word(H::kDateAt, ZEF_PointFormat_dateWord(recipe.stamp))
          .word(H::kCountAt, count)
          .word(H::kRecordSizeAt, recordSize)
          .word(H::kFlagsAt, recipe.flags)
          .word(H::kHeaderSizeAt, H::kSize)
          .word(H::kIndexOffsetAt, recipe.index ? recordsEnd : 0)
          .word(H::kExtrasOffsetAt, anyExtras ? recordsEnd + indexBytes : 0)
          .appendTo(out);
      break;
    }
    case GpsSectionLayout::format2Plain: {
      using H = GpsPlainHeader;
      StoredHeader<H::kSize>()
          .word(H::kStampAt, recipe.stamp)
          .word(H::kDateAt, ZEF_PointFormat_dateWord(recipe.stamp))
          .word(H::kRecordSizeAt, recordSize)
          .word(H::kCountAt, count)
          .appendTo(out);
      break;
    }
    case GpsSectionLayout::sized: {
      using H = GpsSizedHeader;
      StoredHeader<H::kSize>()
          .word(H::kStampAt, recipe.stamp)
          .word(H::kMarkAt, H::kMark)
          .word(H::kFreeWordAt, recipe.freeWord)
          .word(H::kRecordSizeAt, recordSize)
          .word(H::kCountAt, count)
          .appendTo(out);
      break;
    }
    case GpsSectionLayout::stampCount: {
      using H = GpsStampCountHeader;
      StoredHeader<H::kSize>()
          .word(H::kStampAt, recipe.stamp)
          .word(H::kCountAt, count)
          .appendTo(out);
      break;
    }
  }
  out.insert(out.end(), records.begin(), records.end());
  if (recipe.index) {
    using Block = GpsIndexBlock;
    StoredHeader<Block::kHeaderSize>()
        .word(Block::kCountAt, static_cast<std::uint32_t>(buckets.size()))
        .appendTo(out);
    for (std::size_t b = 0; b < buckets.size(); ++b) {
      const std::uint32_t first = buckets[b];
      // A bucket ends where the next begins, and the last ends at count. With ten points and
      // starts 0, 4 and 8, the last bucket covers points 8 and 9.
      const std::uint32_t end = b + 1 < buckets.size() ? buckets[b + 1] : count;
      // The coordinate range comes from the bucket's first and last points without a search, so it
      // bounds the whole bucket only if the points arrive ordered by coordinate2.
      StoredHeader<Block::kEntrySize>()
          .word(Block::kFirstCoordinateAt, static_cast<std::uint32_t>(points[first].coordinate2))
          .word(Block::kLastCoordinateAt, static_cast<std::uint32_t>(points[end - 1].coordinate2))
          .word(Block::kFirstPointAt, first)
          .word(Block::kPointCountAt, end - first)
          .appendTo(out);
    }
  }
  if (anyExtras) putExtrasBlock(out, points, recipe);
  // Must stay the final step: header, index and extras are scrambled along with the records as one
  // run.
  if (recipe.rollScramble) ZEF_PointEncoder_rollScramble(out);
  return out;
}
