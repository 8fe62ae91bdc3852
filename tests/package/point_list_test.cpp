// The point list: two stored words and a 12-byte block record per point, of
// a record size the file gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "package/builder/list_writers.h"
#include "package/point_list.h"
#include "sections_fixture.h"

namespace {

using namespace sections_test;

// word0 holds the item's position and word1 a constant, so a record read from the wrong offset
// shows up at once. A builder failure is reported here, but the empty result is still returned to
// the caller.
Bytes listOf(std::uint32_t recordSize, const std::vector<PointSpec>& pts) {
  PointListSpec recipe;
  recipe.stamp = 1623715200;
  recipe.word = 99;
  recipe.recordSize = recordSize;
  for (std::size_t i = 0; i < pts.size(); ++i)
    recipe.items.push_back({static_cast<std::uint32_t>(i), 0xAABBCCDDu, pts[i]});
  std::string error;
  Bytes out = ZEF_Builder_pointList(recipe, &error);
  EXPECT_FALSE(out.empty()) << error;
  return out;
}

// A record is 8 bytes of stored words and a 12-byte block, hence the minimum of 20; what is left
// over goes to the extras.
TEST(PointList, RecordSizesFromTheMinimumToBeyondTheMeaningfulBytes) {
  std::vector<PointSpec> pts = points(5);
  // The position goes into each pattern, so extras taken from a neighbouring record do not match.
  for (std::size_t i = 0; i < pts.size(); ++i)
    pts[i].extra = pattern(50, static_cast<std::uint8_t>(i));
  for (std::uint32_t recordSize : {20u, 21u, 70u, 71u, 200u}) {
    SCOPED_TRACE(recordSize);
    PointList list;
    ASSERT_TRUE(ZEF_PointList_parse(listOf(recordSize, pts), &list));
    EXPECT_EQ(list.recordSize, recordSize);
    EXPECT_EQ(list.stamp.seconds, 1623715200u);
    ASSERT_EQ(list.records.size(), pts.size());
    // Sizes 20, 21 and 70 keep 0, 1 and 50 extra bytes; 71 and 200 still keep 50. Bytes past that
    // in the parsed record must be zero.
    const std::size_t kept = std::min<std::size_t>(recordSize - 20, 50);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const PointListRecord& r = list.records[i];
      EXPECT_EQ(r.word0, i);
      EXPECT_EQ(r.word1, 0xAABBCCDDu);
      EXPECT_EQ(ZEF_Point_coordinate1(r.point), pts[i].coordinate1);
      EXPECT_EQ(ZEF_Point_coordinate2(r.point), pts[i].coordinate2);
      EXPECT_EQ(ZEF_Point_type(r.point), pts[i].type);
      EXPECT_EQ(ZEF_Point_speed(r.point), pts[i].speed);
      EXPECT_TRUE(
          std::equal(r.point.extra.begin(), r.point.extra.begin() + kept, pts[i].extra.begin()));
      EXPECT_TRUE(std::all_of(r.point.extra.begin() + kept, r.point.extra.end(),
                              [](std::uint8_t b) { return b == 0; }));
    }
  }
}

// In these headers the third word is the record size and the fourth the count. Unlike a gps
// section, a list that is cut short is refused as a whole and not trimmed to the records that fit.
TEST(PointList, BadHeadersFailTheSection) {
  struct Case {
    const char* name;
    Bytes section;
  };
  Bytes cut = listOf(24, points(3));
  cut.pop_back();
  const Case cases[] = {
      {"count 0", words({1, 0, 20, 0})},
      {"record size below 20", words({1, 0, 19, 1, 0, 0, 0, 0})},
      {"record size 0", words({1, 0, 0, 1})},
      {"count huge", words({1, 0, 20, 0xFFFFFFFFu, 0, 0, 0, 0, 0})},
      {"record size huge", words({1, 0, 0xFFFFFFFFu, 1, 0})},
      {"one byte short", cut},
      {"header cut", words({1, 0, 20})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointList list;
    // Starts with a stale record so that the test proves a failed parse clears the list.
    list.records.resize(1);
    EXPECT_FALSE(ZEF_PointList_parse(c.section, &list));
    EXPECT_TRUE(list.records.empty());
    EXPECT_FALSE(list.stamp.present);
  }
}

}  // namespace
