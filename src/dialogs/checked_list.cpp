/*
 * Computes a list item's height, check box and text area from plain integers.
 */
#include "dialogs/checked_list.h"

#include <algorithm>

int ZEF_CheckedList_itemHeight(int proposed, int fontHeight, int externalLeading) {
  return std::max(proposed, fontHeight + externalLeading);
}

ZEF_ListRect ZEF_CheckedList_boxRect(const ZEF_ListRect& item, int fontHeight) {
  const int inset = fontHeight > 24 ? 2 : 1;
  ZEF_ListRect box{item.left + inset, item.top + inset, item.right - inset, item.bottom - inset};
  // Replaces the right edge to make the box square: a row from 0 to 20 with inset 1 gives 1 to 19,
  // so 18 wide.
  box.right = box.left + (box.bottom - box.top);
  return box;
}

ZEF_ListRect ZEF_CheckedList_textRect(const ZEF_ListRect& item, const ZEF_ListRect& box,
                                      int averageCharWidth) {
  return {box.right + averageCharWidth, item.top, item.right, item.bottom};
}
