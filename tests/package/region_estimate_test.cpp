#include "package/region_estimate.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "check_fixture.h"
#include "package/builder/point_encoder.h"
#include "package/package.h"

namespace {

using namespace check_test;

PointSpec at(std::int32_t c2, std::uint32_t type = 1, std::vector<std::uint8_t> extra = {}) {
  PointSpec p;
  p.coordinate1 = 1000;
  p.coordinate2 = c2;
  p.type = type;
  p.speed = 60;
  p.extra = std::move(extra);
  return p;
}

// Entries only refer to their records, so these live as long as the program.
const std::vector<std::uint8_t>& kept(std::vector<std::uint8_t> records) {
  static std::deque<std::vector<std::uint8_t>> all;
  return all.emplace_back(std::move(records));
}

RegionEntry regionEntry(std::size_t region, const std::vector<PointSpec>& points,
                        PointStoredForm form, std::uint32_t recordSize) {
  RegionEntry e;
  e.name = regionName(region);
  e.recordCount = static_cast<std::uint32_t>(points.size());
  e.records = kept(ZEF_PointEncoder_records(points, form, recordSize));
  return e;
}

// Regions stored out of order, one entry whose name is no region, and a
// second entry for region 0 that the selection never reaches.
std::unique_ptr<Package> outOfOrder() {
  auto package = std::make_unique<Package>();
  const std::vector<std::pair<std::size_t, std::vector<PointSpec>>> regions = {
      {27, {at(5, 2)}},
      {0, {at(1, 1), at(2, 2, {0, 0, 7}), at(3, 0)}},
      {5, {at(4, 3, {1})}},
      {0, {at(9), at(9), at(9), at(9)}},
  };
  package->regionGps.recordSize = 12;
  package->regionGps2.recordSize = 13;
  for (const auto& [region, points] : regions) {
    package->regionGps.entries.push_back(regionEntry(region, points, PointStoredForm::raw9, 12));
    package->regionGps2.entries.push_back(regionEntry(region, points, PointStoredForm::block9, 13));
  }
  RegionEntry stranger = regionEntry(0, {at(7)}, PointStoredForm::raw9, 12);
  stranger.name = {'n', 'o', 'w', 'h', 'e', 'r', 'e'};
  package->regionGps.entries.insert(package->regionGps.entries.begin(), stranger);
  return package;
}

TEST(RegionSizes, SharesAreTakenByNameInTheDevicesFormat) {
  const auto package = outOfOrder();
  struct Case {
    bool format2;
    std::uint32_t record;  // bytes of one point's record as written
    std::uint32_t extra;   // bytes of one extras entry
  };
  // Format 1: 12-byte records, extras entries of a number and 3 bytes.
  // Format 2 from 13-byte records: 9-byte records, a number and 4 bytes.
  for (const Case& c : {Case{false, 12, 7}, Case{true, 9, 8}}) {
    SCOPED_TRACE(c.format2 ? "format 2" : "format 1");
    const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_regionSizes(package.get(), c.format2, nullptr);
    ASSERT_EQ(sizes.entries.size(), kZEF_RegionCount);
    EXPECT_EQ(sizes.entries[0], (ZEF_GpsEntryCount{3, 1}));
    EXPECT_EQ(sizes.entries[5], (ZEF_GpsEntryCount{1, 1}));
    EXPECT_EQ(sizes.entries[27], (ZEF_GpsEntryCount{1, 0}));
    const auto shares = ZEF_PointSet_estimateRegions(package.get(), c.format2, nullptr);
    for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
      const std::uint32_t want = r == 0    ? 3 * c.record + c.extra
                                 : r == 5  ? c.record + c.extra
                                 : r == 27 ? c.record
                                           : 0;
      EXPECT_EQ(shares[r], want) << r;
    }
  }

  // The profile's point type filter: only type 1 is kept.
  PointTypeFilter onlyOne{};
  onlyOne[0] = 0x02;
  const auto filtered = ZEF_PointSet_estimateRegions(package.get(), false, &onlyOne);
  EXPECT_EQ(filtered[0], 12u);
  EXPECT_EQ(filtered[5], 0u);
  EXPECT_EQ(filtered[27], 0u);
}

TEST(RegionSizes, NoPackageOrUnreadableRecordsCountNothing) {
  EXPECT_TRUE(ZEF_PointSet_regionSizes(nullptr, true, nullptr).entries.empty());
  for (std::uint32_t e : ZEF_PointSet_estimateRegions(nullptr, true, nullptr)) EXPECT_EQ(e, 0u);

  auto package = std::make_unique<Package>();
  package->regionGps2.recordSize = 4;  // below any record base
  package->regionGps2.entries.push_back(regionEntry(0, {at(1)}, PointStoredForm::block9, 9));
  EXPECT_EQ(ZEF_PointSet_estimateRegions(package.get(), true, nullptr)[0], 0u);

  // A record count larger than the records is cut to them.
  package->regionGps2.recordSize = 9;
  package->regionGps2.entries[0].recordCount = 1000000;
  EXPECT_EQ(ZEF_PointSet_estimateRegions(package.get(), true, nullptr)[0], 9u);
}

TEST(RegionSizes, UsableRoomIsWholeSectors) {
  EXPECT_EQ(ZEF_Gps_usableRoom(0), 0u);
  EXPECT_EQ(ZEF_Gps_usableRoom(4095), 0u);
  EXPECT_EQ(ZEF_Gps_usableRoom(4096), 4096u);
  EXPECT_EQ(ZEF_Gps_usableRoom(0x7FFFFF), 0x7FF000u);
}

// A HID package whose profile takes region (or country) data in one format
// and keeps every point type.
PackageSpec choicePackage(bool format2) {
  PackageSpec p;
  ProgramEntrySpec& e = p.profile("RQ20", ZEF_Platform::hidUpper);
  setWord(e, Entry::kGpsFormat2At, format2 ? 1 : 0);
  p.section(Section::boot, filler(256, 1));
  p.section(Section::voice, filler(100, 2));
  p.section(Section::voiceBank, voiceBank({1, 2, 3}));
  p.section(Section::radarMute, filler(40, 3));
  return p;
}

// Region data with the entries in the order given (not region order).
Bytes regionsInOrder(const std::vector<std::pair<std::size_t, std::vector<PointSpec>>>& regions,
                     bool format2, std::uint32_t recordSize) {
  RegionGpsSpec recipe;
  recipe.format = format2 ? 2 : 1;
  recipe.stamp = 1650000000;
  recipe.recordSize = format2 ? recordSize : 12;
  for (const auto& [region, points] : regions) {
    RegionEntrySpec e;
    e.name = regionName(region);
    e.recordCount = static_cast<std::uint32_t>(points.size());
    e.records = ZEF_PointEncoder_records(
        points, format2 ? PointStoredForm::block9 : PointStoredForm::raw9, recipe.recordSize);
    recipe.entries.push_back(std::move(e));
  }
  std::string error;
  Bytes bytes = ZEF_Builder_regionGps(recipe, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// Points along coordinate 2 from `from`, `run` points on each coordinate,
// every `extraEvery`-th one (0: none) with extra data.
std::vector<PointSpec> points(std::size_t count, std::int32_t from, std::size_t run,
                              std::size_t extraEvery, std::size_t extraLength) {
  std::vector<PointSpec> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::uint8_t> extra;
    if (extraEvery != 0 && i % extraEvery == 0) {
      extra.assign(extraLength, 0);
      extra[0] = static_cast<std::uint8_t>(1 + i % 200);
    }
    out.push_back(at(from + static_cast<std::int32_t>(i / run) * 3, 1 + i % 5, std::move(extra)));
  }
  return out;
}

int checkRegions(const PackagePtr& package, const std::array<std::int32_t, 34>& marks,
                 ZEF_UpdatePlan* plan) {
  *plan = fullPlan();
  plan->regionsChosen = true;
  plan->regionMarks = marks;
  return ZEF_Package_check(device("RQ20", ZEF_Platform::hidUpper), plan, package.get(), ZEF_ApnRecord{}, ZEF_Platform::hidUpper, 0, {});
}

// What every choice of regions writes, against what the dialogs count for it.
void expectEveryChoiceCounted(const PackagePtr& package, bool format2,
                              const std::vector<std::size_t>& regions, bool exact) {
  const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_regionSizes(package.get(), format2, nullptr);
  for (unsigned subset = 1; subset < (1u << regions.size()); ++subset) {
    std::array<std::int32_t, 34> marks{};
    for (std::size_t k = 0; k < regions.size(); ++k) {
      if ((subset >> k) & 1) marks[regions[k]] = 1;
    }
    ZEF_UpdatePlan plan;
    ASSERT_EQ(checkRegions(package, marks, &plan), 0) << subset;
    const std::uint64_t counted = ZEF_GpsChoice_bytes(sizes, marks);
    EXPECT_LE(plan.gps.size(), counted) << "subset " << subset;
    if (exact) {
      EXPECT_EQ(plan.gps.size(), counted) << "subset " << subset;
    }
    ZEF_UpdatePlan_release(&plan);
  }
}

TEST(RegionSizes, EveryChoiceWritesWhatIsCountedForIt) {
  for (bool format2 : {false, true}) {
    SCOPED_TRACE(format2 ? "format 2" : "format 1");
    PackageSpec recipe = choicePackage(format2);
    // Stored out of region order, with runs of one coordinate and extras;
    // format 2 records of 9 + 6 bytes.
    recipe.section(format2 ? Section::regionGps2 : Section::regionGps,
                   regionsInOrder({{30, points(40, 100, 1, 3, 6)},
                                   {2, points(25, 90, 4, 0, 6)},
                                   {17, points(1, 500, 1, 1, 6)},
                                   {9, points(60, 120, 7, 5, 6)},
                                   {1, {}}},
                                  format2, 15));
    PackagePtr package = recipe.load();
    ASSERT_TRUE(package);
    // Few points: one index bucket, so the count is exact.
    expectEveryChoiceCounted(package, format2, {30, 2, 17, 9, 1}, true);
  }
}

TEST(RegionSizes, AnIndexCutIntoSmallBucketsIsCounted) {
  // Format 2 with 50 extra bytes a point: a set with 5688 extras leaves
  // (307200 - 54 * 5688) / 2 = 24 bytes a bucket, two points each, and one
  // more extra wraps the writer's arithmetic round to a single bucket.
  PackageSpec recipe = choicePackage(true);
  recipe.section(Section::regionGps2, regionsInOrder({{4, points(5688, 100, 1, 1, 50)},
                                                      {3, points(1, 100000, 1, 1, 50)},
                                                      {8, points(300, 200000, 3, 0, 50)}},
                                                     true, 59));
  PackagePtr package = recipe.load();
  ASSERT_TRUE(package);
  const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_regionSizes(package.get(), true, nullptr);
  ASSERT_EQ(sizes.entries[4], (ZEF_GpsEntryCount{5688, 5688}));
  expectEveryChoiceCounted(package, true, {4, 3, 8}, false);

  // Region 4 alone: at least 2844 buckets (at most two points each), which
  // its share alone (records and extras) does not hold.
  std::array<std::int32_t, 34> marks{};
  marks[4] = 1;
  ZEF_UpdatePlan plan;
  ASSERT_EQ(checkRegions(package, marks, &plan), 0);
  const std::uint64_t records = GpsVersionedHeader::kSize + 5688ull * 9;
  const std::uint64_t extras = 16 + 5688ull * 54;
  EXPECT_GE(plan.gps.size(), records + 4 + 2844ull * 16 + extras);
  EXPECT_GE(ZEF_GpsChoice_bytes(sizes, marks), plan.gps.size());
  ZEF_UpdatePlan_release(&plan);
}

TEST(CountrySizes, EveryChoiceWritesWhatIsCountedForItAndNamesCountOnce) {
  for (bool format2 : {false, true}) {
    SCOPED_TRACE(format2 ? "format 2" : "format 1");
    PackageSpec recipe = choicePackage(format2);
    recipe.section(format2 ? Section::countryGps2 : Section::countryGps,
                   countrySection({{"France", points(30, 500, 2, 0, 0)},
                                   {"Italia", points(12, 100, 1, 0, 0)},
                                   {"France", points(3, 900, 1, 0, 0)},
                                   {"Deutschland", points(50, 300, 5, 0, 0)}},
                                  format2));
    PackagePtr package = recipe.load();
    ASSERT_TRUE(package);
    const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_countrySizes(package.get(), format2, nullptr);
    ASSERT_EQ(sizes.entries.size(), 4u);
    // The second "France" writes the first one's points.
    EXPECT_EQ(sizes.entries[2], sizes.entries[0]);
    EXPECT_EQ(sizes.entries[0].points, 30u);
    EXPECT_EQ(ZEF_GpsChoice_shares(sizes)[1], 12u * 12);

    const std::vector<std::string> names = {"France", "Italia", "Deutschland"};
    const std::vector<std::size_t> entryOf = {0, 1, 3};
    for (unsigned subset = 1; subset < 8; ++subset) {
      std::vector<std::string> chosen;
      std::vector<std::int32_t> marks(4, 0);
      for (std::size_t k = 0; k < 3; ++k) {
        if ((subset >> k) & 1) {
          chosen.push_back(names[k]);
          marks[entryOf[k]] = 1;
        }
      }
      ZEF_UpdatePlan plan = fullPlan();
      plan.countries = chosen;
      ASSERT_EQ(ZEF_Package_check(device("RQ20", ZEF_Platform::hidUpper), &plan, package.get(), {}, ZEF_Platform::hidUpper, 0, {}), 0);
      EXPECT_EQ(plan.gps.size(), ZEF_GpsChoice_bytes(sizes, marks)) << subset;
      ZEF_UpdatePlan_release(&plan);
    }
  }
}

}  // namespace
