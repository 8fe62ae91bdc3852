#include "package/region_estimate.h"

#include <gtest/gtest.h>

#include <vector>

#include "package/builder/point_encoder.h"
#include "package/package.h"

namespace {

PointSpec point(std::uint32_t type, std::vector<std::uint8_t> extra = {}) {
  PointSpec p;
  p.coordinate1 = 1000;
  p.coordinate2 = 2000;
  p.type = type;
  p.speed = 60;
  p.extra = std::move(extra);
  return p;
}

RegionEntry entryOf(const std::vector<PointSpec>& points, PointStoredForm form,
                    std::uint32_t recordSize) {
  RegionEntry e;
  e.recordCount = static_cast<std::uint32_t>(points.size());
  e.records = ZEF_PointEncoder_records(points, form, recordSize);
  return e;
}

TEST(RegionEstimate, CountsKeptPointsAndExtrasPerRegion) {
  auto package = std::make_unique<Package>();
  // Format 1: 12-byte raw records read in the short form (3 extra bytes).
  package->regionGps.recordSize = 12;
  package->regionGps.entries.push_back(
      entryOf({point(1), point(2, {0, 0, 7}), point(0)}, PointStoredForm::raw9, 12));
  package->regionGps.entries.push_back(entryOf({}, PointStoredForm::raw9, 12));
  package->regionGps.entries.push_back(entryOf({point(3, {1})}, PointStoredForm::raw9, 12));
  // Format 2: block short records of the section's record size.
  package->regionGps2.recordSize = 13;
  package->regionGps2.entries.push_back(
      entryOf({point(1, {0, 0, 0, 1}), point(1)}, PointStoredForm::block9, 13));

  const auto all1 = ZEF_PointSet_estimateRegions(package.get(), false, nullptr);
  EXPECT_EQ(all1[0], 9u * 3 + 8);
  EXPECT_EQ(all1[1], 0u);
  EXPECT_EQ(all1[2], 9u + 8);
  for (std::size_t i = 3; i < all1.size(); ++i) EXPECT_EQ(all1[i], 0u) << i;

  PointTypeFilter onlyOne{};
  onlyOne[0] = 0x02;
  const auto filtered = ZEF_PointSet_estimateRegions(package.get(), false, &onlyOne);
  EXPECT_EQ(filtered[0], 9u);
  EXPECT_EQ(filtered[2], 0u);

  const auto all2 = ZEF_PointSet_estimateRegions(package.get(), true, nullptr);
  EXPECT_EQ(all2[0], 9u * 2 + 8);
  EXPECT_EQ(all2[1], 0u);
}

TEST(RegionEstimate, NoPackageOrUnreadableRecordsEstimateZero) {
  const auto none = ZEF_PointSet_estimateRegions(nullptr, true, nullptr);
  for (std::uint32_t e : none) EXPECT_EQ(e, 0u);

  auto package = std::make_unique<Package>();
  package->regionGps2.recordSize = 4;  // below any record base
  package->regionGps2.entries.push_back(entryOf({point(1)}, PointStoredForm::block9, 9));
  const auto bad = ZEF_PointSet_estimateRegions(package.get(), true, nullptr);
  EXPECT_EQ(bad[0], 0u);

  // A record count larger than the records is cut to them.
  package->regionGps2.recordSize = 9;
  package->regionGps2.entries[0].recordCount = 1000000;
  const auto cut = ZEF_PointSet_estimateRegions(package.get(), true, nullptr);
  EXPECT_EQ(cut[0], 9u);
}

}  // namespace
