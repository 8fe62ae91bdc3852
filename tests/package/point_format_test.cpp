/*
 * Sections built by the encoder or word by word go through ZEF_PointSet_parse into a PointSet, and
 * sets filled by parsing or by ZEF_PointSet_add go out through the format 1 and format 2 writers.
 * Output is checked at fixed byte offsets or parsed again and compared field by field. Both
 * writers put points in ascending coordinate2 order while the parser keeps stored order, so
 * expected positions differ between the two directions. Format 1 output is scrambled and must be
 * descrambled, in a copy, before it is read.
 */
#include "package/point_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "package/builder/point_encoder.h"
#include "package/roll.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

using zef::bytes::le32;

constexpr std::uint32_t kStamp = 1623715200;  // 2021-06-15 00:00:00
// The UTC day of kStamp written as decimal digits. Tests that set only the stamp still expect this
// word in the header, so the writer has to derive it.
constexpr std::uint32_t kDateWord = 20210615;

// Coordinates here are multiples of ten because the short form stores tens; 116400000 / 10 gives
// 11640000, which survives the conversion unchanged. The speeds differ by 20, which is a whole
// step of tens, so they survive it too.
PointSpec point(std::int32_t c2, std::uint32_t type = 5, std::vector<std::uint8_t> extra = {}) {
  PointSpec p;
  p.coordinate1 = 116400000 / 10;
  p.coordinate2 = c2;
  p.type = type;
  p.speed = 60;
  p.secondSpeed = 40;
  p.direction = 90;
  p.span = 200;
  p.extra = std::move(extra);
  return p;
}

// coordinate2 falls from n * 10 to 10, so the input is in exactly the reverse of the written order
// and a writer that skipped sorting would be caught. With n = 200, point 0 has 2000 and point 199
// has 10. Types cycle through 0 to 6, which brings in type 0 and its special flag rule.
std::vector<PointSpec> distinctPoints(std::uint32_t n) {
  std::vector<PointSpec> points;
  for (std::uint32_t i = 0; i < n; ++i) {
    points.push_back(point(static_cast<std::int32_t>((n - i) * 10), i % 7));
  }
  return points;
}

PointSetPtr makeSet() { return PointSetPtr(ZEF_PointSet_create()); }

// Owns the block a writer returned and frees it with ZEF_Mem_free. It has an implicit copy
// constructor, and a copy would free the same block twice, so the helpers below hand it around by
// unique_ptr.
struct Buffer {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ~Buffer() { ZEF_Mem_free(data); }
  std::span<const std::uint8_t> bytes() const { return {data, size}; }
  std::uint32_t word(std::size_t at) const { return le32(bytes(), at); }
};

// A refused write leaves data null, so callers assert on data before they read any word.
std::unique_ptr<Buffer> format2(PointSet* set) {
  auto b = std::make_unique<Buffer>();
  b->data = ZEF_PointSet_toFormat2(set, &b->size);
  return b;
}

std::unique_ptr<Buffer> format1(PointSet* set) {
  auto b = std::make_unique<Buffer>();
  b->data = ZEF_PointSet_toFormat1(set, &b->size);
  return b;
}

// The fields the point must come back with after any stored form.
PointFields expected(const PointSpec& p, bool shortForm) {
  // The expectation goes through the same encoding as the stored point instead of being read from
  // the spec. A type 0 point with flag 0, for example, comes back from the short form with flag 1,
  // which a direct comparison would report as an error.
  PointRecord r = ZEF_PointEncoder_record(p);
  if (shortForm) ZEF_Point_toLegacy(&r);
  return ZEF_Point_fields(r);
}

// Compares decoded fields, not raw words, and leaves out the extra bytes, which callers check
// through ZEF_PointSet_record.
void expectPoint(const PointWords& got, const PointSpec& want, bool shortForm) {
  const PointFields a = ZEF_Point_fields(got);
  const PointFields b = expected(want, shortForm);
  EXPECT_EQ(a.coordinate1, b.coordinate1);
  EXPECT_EQ(a.coordinate2, b.coordinate2);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.secondSpeed, b.secondSpeed);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.span, b.span);
  EXPECT_EQ(a.flag, b.flag);
}

// Runs 22 recipes: 2 versions x 4 flag values x 2 extras placements for the versioned layout, 2 x
// 2 for the plain and sized layouts in long and short form, and 2 single cases. The format2 member
// is the parser argument that tells which family of layouts to expect, since the bytes are not
// parsed the same way for both.
TEST(PointParse, EveryLayoutTheEncoderWrites) {
  struct Case {
    const char* name;
    GpsSectionSpec recipe;
    bool format2;
  };
  auto recipe = [](GpsSectionLayout layout) {
    GpsSectionSpec s;
    s.layout = layout;
    s.stamp = kStamp;
    return s;
  };
  std::vector<Case> cases;
  for (std::uint32_t version : {1u, 2u}) {
    for (std::uint32_t flags = 0; flags < 4; ++flags) {
      for (bool separate : {false, true}) {
        GpsSectionSpec s = recipe(GpsSectionLayout::versioned);
        s.version = version;
        s.flags = flags;
        s.extraLength = 4;
        s.separateExtras = separate;
        // Only version 1 recipes carry an index, so wantIndex is checked in both states.
        s.index = version == 1;
        s.indexBucketPoints = 2;
        cases.push_back({"versioned", s, true});
      }
    }
  }
  for (bool shortForm : {false, true}) {
    GpsSectionSpec s = recipe(GpsSectionLayout::format2Plain);
    s.shortForm = shortForm;
    // The short form gets 4 extra bytes and the long form none, so records with and without a tail
    // behind the base are both read.
    s.extraLength = shortForm ? 4 : 0;
    cases.push_back({"format2Plain", s, true});
    s.layout = GpsSectionLayout::sized;
    // A conspicuous value for a word the parser has to pass over; the checks below must hold
    // whatever it contains.
    s.freeWord = 0xDEADBEEF;
    cases.push_back({"sized", s, false});
  }
  GpsSectionSpec extrasAfter = recipe(GpsSectionLayout::sized);
  extrasAfter.extraLength = 6;
  extrasAfter.separateExtras = true;
  cases.push_back({"sized with extras block", extrasAfter, false});
  cases.push_back({"stampCount", recipe(GpsSectionLayout::stampCount), false});

  // The coordinate2 values 30, 10, 20 are out of order on purpose: the parser must return them as
  // stored. The middle point has no extras, so its bytes must read as zero even where its
  // neighbours have some.
  const std::vector<PointSpec> points = {point(30, 1, {1, 2, 3, 4}), point(10, 2),
                                         point(20, 0, {9, 8, 7, 6})};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " version " << c.recipe.version << " flags "
                                    << c.recipe.flags << " separate " << c.recipe.separateExtras);
    const auto section = ZEF_PointEncoder_section(points, c.recipe);
    ASSERT_FALSE(section.empty());
    auto set = makeSet();
    ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), nullptr, c.format2), 1);
    // The versioned layout carries the short form as a flag bit in its header, while the other
    // layouts take it from the recipe's own member.
    const bool shortForm = c.recipe.layout == GpsSectionLayout::versioned
                               ? (c.recipe.flags & kPointFlagShort) != 0
                               : c.recipe.shortForm;
    EXPECT_EQ(set->stamp, kStamp);
    EXPECT_EQ(set->shortForm, shortForm ? 1u : 0u);
    EXPECT_EQ(set->separateExtras, c.recipe.separateExtras ? 1u : 0u);
    EXPECT_EQ(set->extraLength, c.recipe.extraLength);
    EXPECT_EQ(set->version, c.recipe.layout == GpsSectionLayout::versioned ? c.recipe.version : 0u);
    EXPECT_EQ(set->wantIndex, c.recipe.index ? 1u : 0u);
    ASSERT_EQ(set->points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      expectPoint(set->points[i], points[i], shortForm);
      // With extraLength 6 only the first four bytes are compared, as the points supply no more
      // than four.
      if (c.recipe.extraLength >= 4) {
        for (std::size_t b = 0; b < 4; ++b) {
          const std::uint8_t want = b < points[i].extra.size() ? points[i].extra[b] : 0;
          EXPECT_EQ(ZEF_PointSet_record(*set, i).extra[b], want);
        }
      }
    }
  }
}

// The parser expects plain bytes, so the caller descrambles the section in place first. The point
// compared is the last of the hundred, behind all the other records.
TEST(PointParse, StoredScrambledSectionAfterDescrambling) {
  GpsSectionSpec s;
  s.layout = GpsSectionLayout::stampCount;
  s.stamp = kStamp;
  s.rollScramble = true;
  const auto points = distinctPoints(100);
  auto section = ZEF_PointEncoder_section(points, s);
  ZEF_RollState roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, section);
  auto set = makeSet();
  ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), nullptr, false), 1);
  ASSERT_EQ(set->points.size(), 100u);
  expectPoint(set->points[99], points[99], false);
}

// Separate extras name their point by its position in the stored list. Here the third point's
// entry says 2, but once the type 1 point is filtered out that point sits at position 1. Filtering
// before matching would leave no point 2 to receive the bytes.
TEST(PointParse, TypeFilterAppliesAfterTheExtrasAreMatched) {
  GpsSectionSpec s;
  s.stamp = kStamp;
  s.extraLength = 4;
  s.separateExtras = true;
  const std::vector<PointSpec> points = {point(10, 1, {1, 1, 1, 1}), point(20, 0),
                                         point(30, 0, {3, 3, 3, 3})};
  const auto section = ZEF_PointEncoder_section(points, s);
  PointTypeFilter onlyZero{};
  // Bit 0 of byte 0 admits type 0; with the rest of the filter zero, type 1 is dropped.
  onlyZero[0] = 0x01;
  auto set = makeSet();
  ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), &onlyZero, true), 1);
  ASSERT_EQ(set->points.size(), 2u);
  EXPECT_EQ(ZEF_Point_coordinate2(set->points[0]), 20);
  EXPECT_EQ(ZEF_PointSet_record(*set, 0).extra[0], 0);
  EXPECT_EQ(ZEF_PointSet_record(*set, 1).extra[0], 3);
}

TEST(PointParse, VersionTwoExtrasBlockHasNoZeroWord) {
  // Magic, count, entry size, then entries at once.
  std::vector<std::uint8_t> section(36 + 12, 0);
  const std::uint32_t extrasAt = static_cast<std::uint32_t>(section.size());
  // Header words in order: version, stamp, date, point count, record size, flags, offset of the
  // records, offset of the index (0 for none), offset of the extras block. Here the extras start
  // at 36 + 12 = 48.
  const std::uint32_t header[] = {2, kStamp, kDateWord, 1, 12, 0, 36, 0, extrasAt};
  for (std::size_t i = 0; i < 9; ++i) zef::bytes::storeLe32(section.data() + 4 * i, header[i]);
  // The final 0 is already the entry's point number. The entry size 6 covers that 4-byte number
  // and two extra bytes, which is where the expected extraLength of 2 comes from. Skipping a zero
  // word here would leave only two bytes for a 6-byte entry.
  for (std::uint32_t w : {GpsExtrasBlock::kMagic, 1u, 6u, 0u}) {
    section.resize(section.size() + 4);
    zef::bytes::storeLe32(section.data() + section.size() - 4, w);
  }
  section.push_back(0xAB);
  section.push_back(0xCD);
  auto set = makeSet();
  ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), nullptr, true), 1);
  ASSERT_EQ(set->points.size(), 1u);
  EXPECT_EQ(set->extraLength, 2u);
  EXPECT_EQ(ZEF_PointSet_record(*set, 0).extra[0], 0xAB);
  EXPECT_EQ(ZEF_PointSet_record(*set, 0).extra[1], 0xCD);
}

// The stamp that the package, the device queries and the disk layout all
// take from the head of gps data.
TEST(PointStamp, FirstWordOrTheStampAfterAVersionWord) {
  struct Case {
    std::vector<std::uint32_t> words;
    std::uint32_t expected;
  };
  // Only 1 and 2 count as version words that put the stamp second; 3 is returned as a stamp
  // itself. A version word with nothing after it, and empty data, both give 0.
  for (const Case& c :
       {Case{{1, 1623715200, 20210615}, 1623715200}, Case{{2, 1623715200}, 1623715200},
        Case{{3, 1623715200}, 3}, Case{{1623715200, 20210615}, 1623715200}, Case{{0, 7}, 0},
        Case{{1}, 0}, Case{{}, 0}}) {
    std::vector<std::uint8_t> head(c.words.size() * 4);
    for (std::size_t i = 0; i < c.words.size(); ++i) zef::bytes::setLe32(head, 4 * i, c.words[i]);
    EXPECT_EQ(ZEF_PointFormat_stamp(head), c.expected) << testing::PrintToString(c.words);
  }
}

// Inserted in descending order, the points must be written in ascending order, so the index entry
// runs from 10 to 10000. The offsets follow from the sizes: 36 + 1000 x 12 = 12036 for the index,
// then a 4-byte count and one 16-byte entry end the output at 12056.
TEST(PointFormat2, ThousandPointsVersionOneWithIndex) {
  auto set = makeSet();
  set->version = 1;
  set->wantIndex = 1;
  set->stamp = kStamp;
  for (const PointSpec& p : distinctPoints(1000)) {
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
  }
  const auto out = format2(set.get());
  ASSERT_NE(out->data, nullptr);
  // Writing also leaves the index in the set, so it can be checked apart from the bytes.
  ASSERT_EQ(set->index.size(), 1u);
  EXPECT_EQ(set->index[0].firstPoint, 0u);
  EXPECT_EQ(set->index[0].pointCount, 1000u);
  const std::uint32_t header[] = {1, kStamp, kDateWord, 1000, 12, 1, 36, 36 + 12000, 0};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(out->word(4 * i), header[i]) << "word " << i;
  // Index block: one entry over the sorted points.
  EXPECT_EQ(out->word(12036), 1u);
  EXPECT_EQ(out->word(12040), 10u);
  EXPECT_EQ(out->word(12044), 10000u);
  EXPECT_EQ(out->word(12048), 0u);
  EXPECT_EQ(out->word(12052), 1000u);
  EXPECT_EQ(out->size, 12056u);
}

// Tests both sides of the bucket limit: 12800 points fit one entry, and one more point opens a
// second while the first stays at 12800.
TEST(PointFormat2, BucketOfTwelveThousandEightHundredPoints) {
  for (auto [n, entries] : {std::pair{12800u, 1u}, {12801u, 2u}}) {
    auto set = makeSet();
    set->version = 1;
    set->wantIndex = 1;
    for (const PointSpec& p : distinctPoints(n)) {
      ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
    }
    const auto out = format2(set.get());
    ASSERT_NE(out->data, nullptr);
    ASSERT_EQ(set->index.size(), entries);
    EXPECT_EQ(set->index[0].pointCount, std::min(n, 12800u));
  }
}

TEST(PointFormat2, ExtrasWithoutIndexStartAtTheEndOfTheRecords) {
  auto set = makeSet();
  set->version = 1;
  set->separateExtras = 1;
  set->extraLength = 4;
  // Given as 20 then 10, these swap places when written, so the extras of the first input point
  // must be filed under number 1.
  const std::vector<PointSpec> points = {point(20, 1, {5, 6, 7, 8}), point(10, 1)};
  for (const PointSpec& p : points) {
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
  }
  const auto out = format2(set.get());
  ASSERT_NE(out->data, nullptr);
  EXPECT_EQ(out->word(28), 0u);
  const std::uint32_t extrasAt = 36 + 2 * 12;
  EXPECT_EQ(out->word(32), extrasAt);
  EXPECT_EQ(out->word(extrasAt), GpsExtrasBlock::kMagic);
  EXPECT_EQ(out->word(extrasAt + 4), 1u);
  // Entry size 8 is the 4-byte point number plus extraLength 4. The count before it is 1 because
  // the point without extras gets no entry.
  EXPECT_EQ(out->word(extrasAt + 8), 8u);
  EXPECT_EQ(out->word(extrasAt + 12), 0u);
  EXPECT_EQ(out->word(extrasAt + 16), 1u);  // the point sorted second
  // The bytes 5, 6, 7, 8 read back as one little-endian word.
  EXPECT_EQ(out->word(extrasAt + 20), 0x08070605u);
  EXPECT_EQ(out->size, extrasAt + 24);

  // With an index the extras follow it, and the bucket shrinks by the extras.
  set->wantIndex = 1;
  const auto indexed = format2(set.get());
  ASSERT_EQ(set->index.size(), 1u);
  EXPECT_EQ(indexed->word(28), extrasAt);
  // The index takes a 4-byte count and one 16-byte entry, which moves the extras from 60 to 80.
  EXPECT_EQ(indexed->word(32), extrasAt + 4 + 16);
}

// The set keeps the version it was parsed with, so the output is version 2 again. With index
// offset 0 and no extras block, it ends right after the records at 36 + 600 = 636 bytes.
TEST(PointFormat2, VersionTwoWithoutIndexOffsetIsRewrittenWithoutIndex) {
  GpsSectionSpec s;
  s.version = 2;
  s.stamp = kStamp;
  const auto section = ZEF_PointEncoder_section(distinctPoints(50), s);
  auto set = makeSet();
  ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), nullptr, true), 1);
  EXPECT_EQ(set->wantIndex, 0u);
  const auto out = format2(set.get());
  ASSERT_NE(out->data, nullptr);
  EXPECT_EQ(out->word(0), 2u);
  EXPECT_EQ(out->word(28), 0u);
  EXPECT_EQ(out->size, 36u + 50 * 12);
}

TEST(PointFormat2, ParseOfTheOutputGivesTheSortedPoints) {
  for (bool shortForm : {false, true}) {
    for (std::uint32_t version : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "short " << shortForm << " version " << version);
      GpsSectionSpec s;
      s.stamp = kStamp;
      // Value 2 is the short form bit, so 3 and 1 differ only in that.
      s.flags = shortForm ? 3 : 1;
      s.extraLength = 4;
      s.index = true;
      auto points = distinctPoints(200);
      points[3].extra = {1, 2, 3, 4};
      const auto section = ZEF_PointEncoder_section(points, s);
      auto set = makeSet();
      ASSERT_EQ(ZEF_PointSet_parse(section, set.get(), nullptr, true), 1);
      // Overrides the parsed version, so the same points are also written with version 0.
      set->version = version;
      const auto out = format2(set.get());
      ASSERT_NE(out->data, nullptr);
      auto again = makeSet();
      ASSERT_EQ(ZEF_PointSet_parse(out->bytes(), again.get(), nullptr, true), 1);
      ASSERT_EQ(again->points.size(), 200u);
      EXPECT_EQ(again->extraLength, 4u);
      // distinctPoints counts down: sorted, point i is the input's 199 - i.
      for (std::uint32_t i = 0; i < 200; ++i) {
        expectPoint(again->points[i], points[199 - i], shortForm);
      }
      // Input point 3 ends up at 199 - 3 = 196, and its extras must have moved along with it.
      EXPECT_EQ(ZEF_PointSet_record(*again, 196).extra[3], 4);
    }
  }
}

TEST(PointFormat1, RawWordsScrambledFromAFreshStart) {
  auto set = makeSet();
  set->stamp = kStamp;
  set->separateExtras = 1;
  set->extraLength = 5;
  const std::vector<PointSpec> points = {point(30, 1, {1, 2, 3, 4, 5}), point(10, 2)};
  for (const PointSpec& p : points) {
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
  }
  const auto out = format1(set.get());
  ASSERT_NE(out->data, nullptr);
  // Descrambling works in place, so it is done on a copy; the check of the last byte further down
  // still needs the output as written.
  std::vector<std::uint8_t> plain(out->data, out->data + out->size);
  ZEF_RollState roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, plain);
  // stamp, count, 2 x 12 bytes, extras block of one 9-byte entry.
  ASSERT_EQ(plain.size(), 8u + 24 + 12 + 9);
  EXPECT_EQ(le32(plain, 0), kStamp);
  EXPECT_EQ(le32(plain, 4), 2u);
  // The point with coordinate2 10 was added second but is written first.
  const PointRecord first = ZEF_PointEncoder_record(points[1]);
  EXPECT_EQ(le32(plain, 8), first.w0);
  EXPECT_EQ(le32(plain, 12), first.w1);
  EXPECT_EQ(le32(plain, 16), first.w2);
  // This extras block has a 12-byte header without the zero word that version 1 of format 2
  // writes, so the entry starts at 44. Its 9 bytes are the point number and five extras.
  EXPECT_EQ(le32(plain, 32), GpsExtrasBlock::kMagic);
  EXPECT_EQ(le32(plain, 36), 1u);
  EXPECT_EQ(le32(plain, 40), 9u);
  EXPECT_EQ(le32(plain, 44), 1u);
  EXPECT_EQ(plain[48], 1);
  // The last byte is no whole word and stays as written.
  EXPECT_EQ(out->data[out->size - 1], 5);

  // What format 1 writes is the stamp-and-count layout the parser reads.
  set->separateExtras = 0;
  const auto bare = format1(set.get());
  std::vector<std::uint8_t> again(bare->data, bare->data + bare->size);
  // Each output is scrambled from a fresh start, so the state is begun anew for the second buffer.
  roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, again);
  auto parsed = makeSet();
  ASSERT_EQ(ZEF_PointSet_parse(again, parsed.get(), nullptr, false), 1);
  ASSERT_EQ(parsed->points.size(), 2u);
  expectPoint(parsed->points[0], points[1], false);
}

// With no points, the request for an index is dropped: the index offset stays 0 and the output is
// the bare 36-byte header. A null set gives a null result, even with a null size pointer.
TEST(PointFormat, EmptySetWritesAHeaderOnly) {
  auto set = makeSet();
  set->version = 1;
  set->wantIndex = 1;
  const auto out = format2(set.get());
  ASSERT_NE(out->data, nullptr);
  EXPECT_EQ(out->size, 36u);
  EXPECT_EQ(out->word(28), 0u);
  EXPECT_TRUE(set->index.empty());
  EXPECT_EQ(ZEF_PointSet_toFormat2(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZEF_PointSet_toFormat1(nullptr, nullptr), nullptr);
}

// Hostile sections: the parser must stay inside the bytes and never trust a
// count or an offset.
std::vector<std::uint8_t> wordsOf(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out(words.size() * 4);
  std::size_t at = 0;
  for (std::uint32_t w : words) {
    zef::bytes::storeLe32(out.data() + at, w);
    at += 4;
  }
  return out;
}

// These headers make the parser return 0, in contrast to the damaged counts and offsets of the
// next test, where it returns 1 and keeps what it can.
TEST(PointParseHostile, HeadersThatCannotDescribeRecordsFail) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool format2;
  };
  // The versioned rows need 36 header bytes, so four words starting with 1 are too few. Record
  // size 8 fails because flags 3 select the short form, whose base is 9 bytes; size 11 fails
  // against the 12-byte base of the long form.
  const Case cases[] = {
      {"empty", {}, true},
      {"three bytes", {1, 0, 0}, false},
      {"short version header", wordsOf({1, kStamp, 0, 0}), true},
      {"header size past the end", wordsOf({1, kStamp, 0, 1, 12, 1, 0x7FFFFFFF, 0, 0}), true},
      {"record size 0", wordsOf({1, kStamp, 0, 5, 0, 1, 36, 0, 0}), true},
      {"record size below the short base", wordsOf({1, kStamp, 0, 5, 8, 3, 36, 0, 0}), true},
      {"plain format 2 record size 11", wordsOf({kStamp, 0, 11, 1}), true},
      {"sized record size 0", wordsOf({kStamp, 0xFFFFFFFF, 0, 0, 1}), false},
      {"stamp and count too short", wordsOf({kStamp}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = makeSet();
    // Leftover points from earlier use must be gone after a failed parse, so the set starts with
    // three.
    set->points.resize(3);
    EXPECT_EQ(ZEF_PointSet_parse(c.bytes, set.get(), nullptr, c.format2), 0);
    EXPECT_TRUE(set->points.empty());
  }
  EXPECT_EQ(ZEF_PointSet_parse(wordsOf({kStamp, 0}), nullptr, nullptr, false), 0);
}

TEST(PointParseHostile, CountsAndOffsetsAreCutToTheData) {
  const auto points = distinctPoints(10);
  GpsSectionSpec s;
  s.stamp = kStamp;
  s.extraLength = 4;
  s.separateExtras = true;
  auto withExtras = points;
  // Only point 2 gets extras, so there is a single entry and the byte checked below shows whether
  // it was applied.
  withExtras[2].extra = {1, 1, 1, 1};
  const auto good = ZEF_PointEncoder_section(withExtras, s);

  struct Case {
    const char* name;
    std::size_t at;  // word to change
    std::uint32_t value;
    std::size_t expectedPoints;
    bool expectExtras;
  };
  const std::uint32_t extrasAt = le32(good, 32);
  // Each row overwrites one word of a good section. Entry size 3 cannot hold the 4-byte point
  // number, and number 10 is one past the last of ten points, so both lose the extras but keep the
  // points. An enormous record size fits no record, yet still parses, as an empty set.
  const Case cases[] = {
      {"huge count", 12, 0xFFFFFFFF, 10, true},  // the records stop at the extras block
      {"extras offset past the end", 32, 0xFFFFFFF0, 10, false},
      {"extras offset at the last word", 32, static_cast<std::uint32_t>(good.size() - 4), 10,
       false},
      {"huge extras count", extrasAt + 4, 0xFFFFFFFF, 10, true},
      {"extras entry size 0", extrasAt + 8, 0, 10, false},
      {"extras entry size 3", extrasAt + 8, 3, 10, false},
      {"enormous extras entry size", extrasAt + 8, 0xFFFFFFFF, 10, false},
      {"extras point number out of range", extrasAt + 16, 10, 10, false},
      {"enormous record size", 16, 0xFFFFFFF0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    zef::bytes::storeLe32(bytes.data() + c.at, c.value);
    auto set = makeSet();
    ASSERT_EQ(ZEF_PointSet_parse(bytes, set.get(), nullptr, true), 1);
    // Records are read up to the end of the data, extras block or not.
    if (c.at == 12) {
      EXPECT_EQ(set->points.size(), (bytes.size() - 36) / 12);
    } else {
      EXPECT_EQ(set->points.size(), c.expectedPoints);
    }
    EXPECT_LE(set->extraLength, kPointExtraMax);
    // The enormous record size leaves no points, so record 2 must not be touched then.
    if (set->points.size() > 2) {
      EXPECT_EQ(ZEF_PointSet_record(*set, 2).extra[0], c.expectExtras ? 1 : 0);
    }
    // Whatever parsed can be written again.
    const auto out = format2(set.get());
    EXPECT_NE(out->data, nullptr);
  }
}

// The sized header takes 20 bytes and a partly cut record is dropped. Cuts at 20 and 31 give no
// point, 32 gives exactly one, and 100 gives 80 / 12 = 6.
TEST(PointParseHostile, TruncatedSectionsKeepWhatFits) {
  GpsSectionSpec s;
  s.layout = GpsSectionLayout::sized;
  s.stamp = kStamp;
  const auto good = ZEF_PointEncoder_section(distinctPoints(10), s);
  for (std::size_t cut : {20u, 31u, 32u, 100u}) {
    auto set = makeSet();
    ASSERT_EQ(ZEF_PointSet_parse(std::span(good).first(cut), set.get(), nullptr, false), 1);
    EXPECT_EQ(set->points.size(), (cut - 20) / 12) << cut;
  }
}

}  // namespace
