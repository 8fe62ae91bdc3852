/*
 * Checks a point set through its life: encoded records are turned into points, then filtered,
 * sorted, searched for extra data and cut into index buckets. The helpers build points that differ
 * only in what a test looks at, and the encoder supplies both single records and whole byte runs,
 * so expected values are known before decoding. Adding appends to what the set already holds, and
 * a set's shortForm has to be set before raw records are added. The index tests call no sort, so
 * they hand in coordinates that already ascend.
 */
#include "package/point_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "package/builder/point_encoder.h"

namespace {

PointSpec point(std::int32_t c2, std::uint32_t type = 5, std::vector<std::uint8_t> extra = {}) {
  PointSpec p;
  p.coordinate1 = 1000;
  p.coordinate2 = c2;
  p.type = type;
  p.speed = 60;
  p.direction = 90;
  p.extra = std::move(extra);
  return p;
}

PointSetPtr makeSet() { return PointSetPtr(ZEF_PointSet_create()); }

// A set holding points with the given second coordinates, in that order.
PointSetPtr setOf(const std::vector<std::int32_t>& coordinates) {
  auto set = makeSet();
  for (std::int32_t c : coordinates) {
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and this
    // function returns a set.
    EXPECT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(point(c))), 1);
  }
  return set;
}

TEST(PointSetAdd, RawRecordsCarryTheBytesPastTheBase) {
  struct Case {
    PointStoredForm form;
    std::uint32_t recordSize;
    std::uint32_t extraLength;
  };
  // The extra length is the record size less the base of the form: 15 - 12 = 3, 12 - 9 = 3, 12 -
  // 12 = 0. In the last case 80 - 12 = 68 bytes remain, of which 50 are kept.
  const Case cases[] = {
      {PointStoredForm::raw12, 15, 3},
      {PointStoredForm::raw9, 12, 3},
      {PointStoredForm::raw12, 12, 0},
      {PointStoredForm::raw12, 80, 50},  // more than is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordSize);
    const std::vector<PointSpec> points = {point(10, 5, {1, 2, 3}), point(20, 6, {4, 5, 6})};
    const auto bytes = ZEF_PointEncoder_records(points, c.form, c.recordSize);
    auto set = makeSet();
    // This flag tells the reader whether the base is 9 or 12 bytes. Left unset for raw9, a 12-byte
    // record would count as all base and no extra data.
    set->shortForm = ZEF_Point_isShort(c.form);
    ASSERT_EQ(ZEF_PointSet_addRecords(bytes, c.recordSize, set.get(), 2, nullptr, false, false), 1);
    ASSERT_EQ(set->points.size(), 2u);
    EXPECT_EQ(set->extraLength, c.extraLength);
    // The second point is checked since it only decodes correctly if the reader stepped by the
    // full record size, extra bytes included.
    EXPECT_EQ(ZEF_Point_coordinate2(set->points[1]), 20);
    if (c.extraLength >= 3) {
      EXPECT_EQ(ZEF_PointSet_record(*set, 1).extra[0], 4);
      EXPECT_EQ(ZEF_PointSet_record(*set, 1).extra[2], 6);
    }
  }
}

TEST(PointSetAdd, BlockRecordsUnscrambleWhenAsked) {
  const std::vector<PointSpec> points = {point(10), point(20)};
  const auto block = ZEF_PointEncoder_records(points, PointStoredForm::block12);
  const auto plain = ZEF_PointEncoder_records(points, PointStoredForm::plainBlock12);
  auto set = makeSet();
  // The last argument asks for unscrambling and must match how the bytes were encoded. Both calls
  // fill the same set, so the points read 10, 20, 10, 20.
  ASSERT_EQ(ZEF_PointSet_addRecords(block, 12, set.get(), 2, nullptr, true, true), 1);
  ASSERT_EQ(ZEF_PointSet_addRecords(plain, 12, set.get(), 2, nullptr, true, false), 1);
  ASSERT_EQ(set->points.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ZEF_Point_coordinate2(set->points[i]), i % 2 ? 20 : 10);
  }
}

TEST(PointSetAdd, CountIsCutToWhatTheBytesHold) {
  const std::vector<PointSpec> points = {point(10), point(20), point(30)};
  const auto bytes = ZEF_PointEncoder_records(points, PointStoredForm::raw12);
  auto set = makeSet();
  // 35 bytes hold two whole 12-byte records; the 11 left over are dropped. The huge count must not
  // lead to reading past the end.
  ASSERT_EQ(ZEF_PointSet_addRecords(std::span(bytes).first(35), 12, set.get(), 0xFFFFFFFFu, nullptr,
                                    false, false),
            1);
  EXPECT_EQ(set->points.size(), 2u);
}

TEST(PointSetAdd, RecordSizeBelowTheBaseIsRefused) {
  const std::vector<std::uint8_t> bytes(120, 0);
  auto set = makeSet();
  EXPECT_EQ(ZEF_PointSet_addRecords(bytes, 0, set.get(), 10, nullptr, false, false), 0);
  // 11 is one byte below the 12-byte base, the closest size that is still refused.
  EXPECT_EQ(ZEF_PointSet_addRecords(bytes, 11, set.get(), 10, nullptr, true, true), 0);
  set->shortForm = 1;
  // In short form the base is 9, so the same call now succeeds. The 120 bytes would hold 13 such
  // records, and the count of 10 is the limit here.
  EXPECT_EQ(ZEF_PointSet_addRecords(bytes, 9, set.get(), 10, nullptr, false, false), 1);
  EXPECT_EQ(set->points.size(), 10u);
  EXPECT_EQ(ZEF_PointSet_addRecords(bytes, 12, nullptr, 10, nullptr, false, false), 0);
}

TEST(PointSetFilter, KeepsTheTypesWhoseBitIsSet) {
  const std::vector<PointSpec> points = {point(1, 0), point(2, 1), point(3, 8), point(4, 0),
                                         point(5, 127)};
  const auto bytes = ZEF_PointEncoder_records(points, PointStoredForm::raw12);
  PointTypeFilter onlyZero{};
  // A type's bit is number type % 8 in byte type / 8, so this keeps type 0 alone, which the points
  // at 1 and 4 have.
  onlyZero[0] = 0x01;
  auto set = makeSet();
  ASSERT_EQ(ZEF_PointSet_addRecords(bytes, 12, set.get(), 5, &onlyZero, false, false), 1);
  ASSERT_EQ(set->points.size(), 2u);
  EXPECT_EQ(ZEF_Point_coordinate2(set->points[0]), 1);
  EXPECT_EQ(ZEF_Point_coordinate2(set->points[1]), 4);

  PointTypeFilter high{};
  high[1] = 0x01;   // type 8
  high[15] = 0x80;  // type 127
  // The two points from the first half must go, or the next add would append to them. This time
  // all five are loaded unfiltered and the filter runs on the set afterwards.
  ZEF_PointSet_clear(set.get());
  ASSERT_EQ(ZEF_PointSet_addRecords(bytes, 12, set.get(), 5, nullptr, false, false), 1);
  ZEF_PointSet_filter(set.get(), high);
  ASSERT_EQ(set->points.size(), 2u);
  EXPECT_EQ(ZEF_Point_type(set->points[0]), 8u);
  EXPECT_EQ(ZEF_Point_type(set->points[1]), 127u);

  PointTypeFilter all;
  all.fill(0xFF);
  EXPECT_TRUE(ZEF_PointTypeFilter_keepsAll(all));
  // Clears only bit 0 of byte 7, type 56; a single missing type is enough for the answer to
  // change.
  all[7] = 0xFE;
  EXPECT_FALSE(ZEF_PointTypeFilter_keepsAll(all));
}

TEST(PointSetSort, AscendingSecondCoordinateStableForEqualOnes) {
  // The first coordinate tells where each point came from; the extra data
  // must travel with its point.
  auto set = makeSet();
  const std::vector<std::int32_t> added = {300, -20, 5, 300, -1000000, 5, 0};
  for (std::size_t i = 0; i < added.size(); ++i) {
    PointSpec p = point(added[i], 5, {static_cast<std::uint8_t>(i + 1)});
    p.coordinate1 = static_cast<std::int32_t>(i);
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
  }
  ASSERT_EQ(ZEF_PointSet_sort(set.get()), 1);
  const std::vector<std::int32_t> expected = {-1000000, -20, 0, 5, 5, 300, 300};
  // Positions in the added list: the two 5s came from 2 and 5, the two 300s from 0 and 3, and each
  // pair keeps that order.
  const std::vector<std::int32_t> order = {4, 1, 6, 2, 5, 0, 3};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ZEF_Point_coordinate2(set->points[i]), expected[i]);
    EXPECT_EQ(ZEF_Point_coordinate1(set->points[i]), order[i]);
    EXPECT_EQ(ZEF_PointSet_record(*set, i).extra[0], order[i] + 1);
  }
}

TEST(PointSetSort, MixedEncodingsSortByTheirDecodedCoordinate) {
  auto set = makeSet();
  for (auto [c2, extended] : {std::pair{500, true}, {100, false}, {300, true}}) {
    PointSpec p = point(c2);
    p.extended = extended;
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(p)), 1);
  }
  ASSERT_EQ(ZEF_PointSet_sort(set.get()), 1);
  EXPECT_EQ(ZEF_Point_coordinate2(set->points[0]), 100);
  EXPECT_EQ(ZEF_Point_coordinate2(set->points[2]), 500);
}

TEST(PointSetExtras, CollectsPointsWhoseFirstFourExtraBytesAreSet) {
  auto set = makeSet();
  // Only the second and fourth points qualify. The 9 in the first is its fifth byte, and the lone
  // 7 counts although fewer than four bytes were given.
  for (std::vector<std::uint8_t> extra :
       std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 0, 9}, {0, 0, 0, 1}, {}, {7}}) {
    ASSERT_EQ(ZEF_PointSet_add(set.get(), ZEF_PointEncoder_record(point(1, 5, extra))), 1);
  }
  ASSERT_EQ(ZEF_PointSet_collectExtras(set.get()), 1);
  ASSERT_EQ(set->extras.size(), 2u);
  EXPECT_EQ(set->extras[0].pointNumber, 1u);
  EXPECT_EQ(set->extras[1].pointNumber, 3u);
  ASSERT_FALSE(set->extras[1].bytes.empty());
  EXPECT_EQ(set->extras[1].bytes[0], 7);
}

// Every point in exactly one bucket, in order, none larger than k.
void expectCovers(const PointSet& set, std::uint32_t k) {
  // The first point not yet covered. A gap or overlap between buckets shows as a mismatch with
  // firstPoint, and points left after the last bucket show in the final comparison.
  std::uint32_t next = 0;
  for (const PointIndexEntry& b : set.index) {
    EXPECT_EQ(b.firstPoint, next);
    EXPECT_GT(b.pointCount, 0u);
    EXPECT_LE(b.pointCount, k);
    next += b.pointCount;
  }
  EXPECT_EQ(next, set.points.size());
}

TEST(PointSetIndex, BucketsDoNotSplitRunsOfEqualCoordinates) {
  // 12-byte records in 48-byte buckets: 4 points each.
  auto set = setOf({0, 1, 2, 7, 7, 8, 9, 10, 11, 12});
  ASSERT_EQ(ZEF_PointSet_buildIndex(set.get(), 12, 48), 1);
  // Four points from the start would be 0, 1, 2, 7 and split the 7s, so the first bucket stops at
  // three. The next takes 7, 7, 8, 9 in full.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 3}, {3, 4}, {7, 3}};
  ASSERT_EQ(set->index.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(set->index[i].firstPoint, expected[i].first);
    EXPECT_EQ(set->index[i].pointCount, expected[i].second);
  }
}

TEST(PointSetIndex, ARunFillingAWholeBucketKeepsTheBucketWhole) {
  auto set = setOf({0, 5, 5, 5, 5, 5, 5, 9, 9, 10});
  ASSERT_EQ(ZEF_PointSet_buildIndex(set.get(), 12, 48), 1);
  // The first bucket backs off to the single 0. The next four are all 5s with more following, so
  // there is no earlier place to cut and the run is split after all.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {0, 1}, {1, 4}, {5, 4}, {9, 1}};
  ASSERT_EQ(set->index.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(set->index[i].firstPoint, expected[i].first);
    EXPECT_EQ(set->index[i].pointCount, expected[i].second);
  }
  expectCovers(*set, 4);

  // All points equal: the building still ends, bucket after bucket.
  auto same = setOf(std::vector<std::int32_t>(10, 42));
  ASSERT_EQ(ZEF_PointSet_buildIndex(same.get(), 12, 48), 1);
  // Ten points, four to a bucket: 4 + 4 + 2.
  EXPECT_EQ(same->index.size(), 3u);
  expectCovers(*same, 4);
}

TEST(PointSetIndex, CoversEveryPointForManyShapes) {
  for (std::uint32_t k : {1u, 2u, 3u, 7u}) {
    for (std::uint32_t runLength : {1u, 2u, 5u, 11u}) {
      std::vector<std::int32_t> coords;
      for (std::uint32_t i = 0; i < 40; ++i)
        coords.push_back(static_cast<std::int32_t>(i / runLength));
      auto set = setOf(coords);
      // The bucket size is a multiple of the record size, so exactly k points fit. Runs both
      // shorter and longer than k occur, which exercises backing off as well as forced splits.
      ASSERT_EQ(ZEF_PointSet_buildIndex(set.get(), 9, 9 * k), 1);
      SCOPED_TRACE(testing::Message() << "k " << k << " run " << runLength);
      expectCovers(*set, k);
    }
  }
}

TEST(PointSetIndex, EdgeSizes) {
  auto empty = makeSet();
  ASSERT_EQ(ZEF_PointSet_buildIndex(empty.get(), 12, 153600), 1);
  EXPECT_TRUE(empty->index.empty());

  // A bucket smaller than a record still holds one point.
  auto set = setOf({1, 2, 3});
  // 5 / 12 gives zero points a bucket, which is raised to one so that the building advances.
  ASSERT_EQ(ZEF_PointSet_buildIndex(set.get(), 12, 5), 1);
  EXPECT_EQ(set->index.size(), 3u);
  expectCovers(*set, 1);
  EXPECT_EQ(ZEF_PointSet_buildIndex(set.get(), 0, 48), 0);
}

TEST(PointSetLifecycle, NullIsAccepted) {
  ZEF_PointSet_clear(nullptr);
  ZEF_PointSet_free(nullptr);
  EXPECT_EQ(ZEF_PointSet_sort(nullptr), 0);
  EXPECT_EQ(ZEF_PointSet_collectExtras(nullptr), 0);
  auto set = setOf({1, 2});
  set->stamp = 77;
  ZEF_PointSet_clear(set.get());
  EXPECT_TRUE(set->points.empty());
  // Clearing drops the points but leaves the stamp as it was.
  EXPECT_EQ(set->stamp, 77u);
}

}  // namespace
