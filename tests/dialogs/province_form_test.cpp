/*
 * Checks the province dialog's fixed layout and labels, then the form behind it, against totals
 * worked out by hand. A choice carries the region sizes, the limit and the preset states; a form
 * is built from it, clicks change the form, and confirm writes the ticks into a choice the caller
 * passes. Each case builds its own forms, so no state passes from one case to the next.
 */
#include "dialogs/province_form.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Regions left out of the list keep their default size. The index is not checked, so a region must
// lie in 0 to 33.
ZEF_ProvinceChoice choiceWith(std::initializer_list<std::pair<int, std::uint32_t>> sizes,
                              std::uint32_t limit) {
  ZEF_ProvinceChoice c;
  for (const auto& [r, size] : sizes) c.sizes[static_cast<std::size_t>(r)] = size;
  c.limit = limit;
  return c;
}

TEST(ProvinceBoxes, PlacesIdsAndLabels) {
  const auto& boxes = ZEF_ProvinceDialog_boxes();
  std::set<int> ids;
  for (const ZEF_ProvinceBox& b : boxes) {
    EXPECT_EQ(b.id, 1000 + b.region);
    ids.insert(b.id);
    // Every box lies inside the 956 x 790 dialog.
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.x + kZEF_ProvinceBoxWidth, kZEF_ProvinceWidth) << b.region;
    EXPECT_LE(b.y + kZEF_ProvinceBoxHeight, kZEF_ProvinceHeight) << b.region;
  }
  // A set drops duplicates, so 34 ids here means no two boxes share one.
  EXPECT_EQ(ids.size(), 34u);
  struct Place {
    int region, x, y;
  };
  for (const Place& p : {Place{0, 706, 281}, Place{4, 854, 112}, Place{12, 153, 230},
                         Place{30, 596, 738}, Place{33, 824, 618}}) {
    EXPECT_EQ(boxes[static_cast<std::size_t>(p.region)].x, p.x) << p.region;
    EXPECT_EQ(boxes[static_cast<std::size_t>(p.region)].y, p.y) << p.region;
  }
  EXPECT_EQ(ZEF_ProvinceDialog_label(0, 123 * 1024 + 1023), "beijing 123K");
  EXPECT_EQ(ZEF_ProvinceDialog_label(1, 1023), "shanghai 0K");  // shifted, not rounded
  // The largest size must stay unsigned: 0xFFFFFFFF >> 10 is 4194303.
  EXPECT_EQ(ZEF_ProvinceDialog_label(33, 0xFFFFFFFFu), "taiwan 4194303K");
  // One past the last region gives an empty text.
  EXPECT_EQ(ZEF_ProvinceDialog_label(34, 5), "");
}

TEST(ProvinceForm, TickRuleAtTheLimitAndOneByteOver) {
  struct Case {
    std::uint32_t limit;
    bool accepted;
  };
  // Regions 0 and 1 take 3000 + 2000 bytes.
  for (const Case& c : {Case{5000, true}, Case{4999, false}}) {
    ZEF_ProvinceForm form(choiceWith({{0, 3000}, {1, 2000}}, c.limit));
    ASSERT_TRUE(form.click(0, true));
    EXPECT_EQ(form.click(1, true), c.accepted) << c.limit;
    EXPECT_EQ(form.ticked(1), c.accepted);
    // A refused click leaves the total at region 0's 3000 bytes.
    EXPECT_EQ(form.total(), c.accepted ? 5000u : 3000u);
  }
}

TEST(ProvinceForm, InformationLineClearAndOk) {
  ZEF_ProvinceChoice choice =
      choiceWith({{2, 10 * 1024}, {5, 20 * 1024}, {9, 30 * 1024}, {7, 1}}, 100 * 1024);
  choice.states[2] = choice.states[5] = choice.states[9] = 1;
  ZEF_ProvinceForm form(choice);
  EXPECT_TRUE(form.ticked(2) && form.ticked(5) && form.ticked(9));
  EXPECT_FALSE(form.ticked(7));
  EXPECT_EQ(form.infoText(),
            "Provincial data packet, can store up to (100K) data, more than cannot be upgraded, "
            "please tick on the map.Have checked dK (60K).");

  form.clear();
  const std::string cleared = form.infoText();
  EXPECT_EQ(cleared.substr(cleared.size() - 5), "(0K).");

  // OK with nothing ticked: refused, the states as they were.
  ZEF_ProvinceChoice out = choice;
  EXPECT_FALSE(form.confirm(out));
  EXPECT_EQ(out.states, choice.states);

  // Ticked as 7 then 5, to show that the states go by region and not by click order.
  ASSERT_TRUE(form.click(7, true));
  ASSERT_TRUE(form.click(5, true));
  ASSERT_TRUE(form.confirm(out));
  // Starts all zero, so the former ticks of regions 2 and 9 must be gone from the result.
  std::array<std::int32_t, 34> want{};
  want[5] = want[7] = 1;
  EXPECT_EQ(out.states, want);
}

TEST(ProvinceForm, TheTotalDoesNotWrap) {
  // 34 regions of almost 4 GiB each: 32 bits would wrap below the limit.
  ZEF_ProvinceChoice choice;
  choice.sizes.fill(0xFFFFFFFFu);
  choice.limit = 0xFFFFFFFFu;
  ZEF_ProvinceForm form(choice);
  ASSERT_TRUE(form.click(0, true));
  // The exact sum is 0x1FFFFFFFE; cut to 32 bits it would be 0xFFFFFFFE, just under the limit, and
  // the click would pass.
  EXPECT_FALSE(form.click(1, true));
  EXPECT_EQ(form.total(), 0xFFFFFFFFull);
  // Preset beyond the limit (outside the dialog's rule): the sum is exact.
  choice.states.fill(1);
  EXPECT_EQ(ZEF_ProvinceForm(choice).total(), 34ull * 0xFFFFFFFFu);
  // With one region less the sum is still far over the limit, so the limit must not be applied to
  // an untick.
  ZEF_ProvinceForm preset(choice);
  // Unticking toward the room is always taken.
  EXPECT_TRUE(preset.click(3, false));
}

TEST(ProvinceForm, TheWrittenTotalCountsHeadersAndIndex) {
  // Format 2 region data: 9-byte records, one index bucket, a 36-byte header.
  ZEF_ProvinceChoice choice = choiceWith({{0, 900}, {1, 90}}, 0);
  choice.written.form.headerBytes = 36;
  choice.written.form.recordBytes = 9;
  choice.written.form.index = true;
  choice.written.entries.resize(34);
  choice.written.entries[0] = {100, 0};
  choice.written.entries[1] = {10, 0};
  // 36 + 990 + 20 = 1046 bytes. The bare sizes add up to only 990, so a refusal at 1045 shows that
  // the form counts the written size.
  const std::uint64_t both = 36 + 110 * 9 + 4 + 16;
  for (const std::uint64_t limit : {both, both - 1}) {
    choice.limit = static_cast<std::uint32_t>(limit);
    ZEF_ProvinceForm form(choice);
    ASSERT_TRUE(form.click(0, true));
    // Header and index are counted once: 956 bytes here, and region 1 then adds only its 90.
    EXPECT_EQ(form.total(), 36u + 900 + 20);
    EXPECT_EQ(form.click(1, true), limit == both) << limit;
  }
}

}  // namespace
