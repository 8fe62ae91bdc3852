// The checked list box's rules without a window. Each item carries a 32-bit
// data value: the high 16 bits are its tick (0 clear, 1 ticked), the low 16
// bits mark it inactive when not 0 (drawn greyed, not toggled by the mouse).
// The geometry of an item's check box and text follows the item's height and
// the font.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kZEF_CheckTicked = 0x10000;
inline constexpr std::uint32_t kZEF_CheckInactiveMask = 0xFFFF;
// The notification the list sends its parent whenever an item's data was set.
inline constexpr int kZEF_CheckChanged = 6;

inline bool ZEF_CheckedList_isTicked(std::uint32_t data) { return (data >> 16) != 0; }
inline bool ZEF_CheckedList_isInactive(std::uint32_t data) {
  return (data & kZEF_CheckInactiveMask) != 0;
}
// The tick flipped (the high bits become 1 when they were 0, else 0), the
// low bits kept.
inline std::uint32_t ZEF_CheckedList_toggled(std::uint32_t data) {
  return (ZEF_CheckedList_isTicked(data) ? 0u : kZEF_CheckTicked) | (data & kZEF_CheckInactiveMask);
}

// A left press (or double click) on an item toggles it when the item is
// active and either holds the caret or the press is a double click. The
// press then goes on to the list as an ordinary press (selection and caret).
inline bool ZEF_CheckedList_pressToggles(std::uint32_t data, bool onCaretItem, bool doubleClick) {
  return !ZEF_CheckedList_isInactive(data) && (onCaretItem || doubleClick);
}

struct ZEF_ListRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const ZEF_ListRect&, const ZEF_ListRect&) = default;
};

// The larger of the height the list proposes and the font's height plus its
// external leading.
int ZEF_CheckedList_itemHeight(int proposed, int fontHeight, int externalLeading);
// The item rectangle shrunk by 1 on each side (2 for a font taller than 24),
// then made square from its left edge.
ZEF_ListRect ZEF_CheckedList_boxRect(const ZEF_ListRect& item, int fontHeight);
// From the box's right edge plus one average character to the item's right edge.
ZEF_ListRect ZEF_CheckedList_textRect(const ZEF_ListRect& item, const ZEF_ListRect& box,
                                      int averageCharWidth);
