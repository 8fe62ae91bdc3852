/*
 * Checks the arithmetic behind a list with tick boxes, without a window: what an item's 32-bit
 * value says about its state, which mouse presses change it, and where its box and text are drawn.
 */
#include "dialogs/checked_list.h"

#include <gtest/gtest.h>

namespace {

// Bit 16 is the tick, and a nonzero low half makes the item inactive. Toggling keeps the low half
// and rebuilds the rest, so 0x50000 becomes 0 and not 0x40000.
TEST(CheckedList, TickAndInactiveBits) {
  struct Case {
    std::uint32_t data, toggled;
    bool ticked, inactive;
  };
  for (const Case& c : {Case{0x00000, 0x10000, false, false}, Case{0x10000, 0x00000, true, false},
                        Case{0x50000, 0x00000, true, false}, Case{0x00003, 0x10003, false, true},
                        Case{0x1FFFF, 0x0FFFF, true, true}}) {
    EXPECT_EQ(ZEF_CheckedList_toggled(c.data), c.toggled) << std::hex << c.data;
    EXPECT_EQ(ZEF_CheckedList_isTicked(c.data), c.ticked);
    EXPECT_EQ(ZEF_CheckedList_isInactive(c.data), c.inactive);
  }
}

// A single press toggles an item when the caret flag is set, and a double click does so without
// it. The inactive item, with data 1, toggles in neither case.
TEST(CheckedList, WhichPressesToggle) {
  struct Case {
    std::uint32_t data;
    bool caret, doubleClick, toggles;
  };
  for (const Case& c : {Case{0, true, false, true}, Case{0, false, false, false},
                        Case{0, false, true, true}, Case{0x10000, true, true, true},
                        Case{1, true, false, false}, Case{1, false, true, false}}) {
    EXPECT_EQ(ZEF_CheckedList_pressToggles(c.data, c.caret, c.doubleClick), c.toggles)
        << c.data << c.caret << c.doubleClick;
  }
}

TEST(CheckedList, BoxAndTextRectangles) {
  // The item is 20 high, so a box of 18 leaves a margin of 1. A box of 25 does not fit and comes
  // out as 16 with a margin of 2. The text starts 7 to the right of the box: 19 + 7 = 26.
  const ZEF_ListRect item{0, 20, 280, 40};
  EXPECT_EQ(ZEF_CheckedList_boxRect(item, 18), (ZEF_ListRect{1, 21, 19, 39}));
  EXPECT_EQ(ZEF_CheckedList_boxRect(item, 25), (ZEF_ListRect{2, 22, 18, 38}));
  EXPECT_EQ(ZEF_CheckedList_textRect(item, ZEF_CheckedList_boxRect(item, 18), 7),
            (ZEF_ListRect{26, 20, 280, 40}));
  EXPECT_EQ(ZEF_CheckedList_itemHeight(16, 18, 2), 20);
  EXPECT_EQ(ZEF_CheckedList_itemHeight(24, 18, 2), 24);
}

}  // namespace
