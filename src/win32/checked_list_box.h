// The checked list box, class "CheckedListBox": a container that holds one
// inner list box (child id 2000), owner-drawn, whose items carry a check mark
// in their 32-bit data value (dialogs/checked_list.h). List-box requests sent
// to the container (insert, count, item data, selection, caret) reach the
// inner list; its notifications reach the container's parent as commands
// under the container's id. Setting an item's data sends the parent
// kZEF_CheckChanged. The mouse and the space bar toggle the tick by the
// list's rules; characters do not search the list; a right press does
// nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr wchar_t kZEF_CheckedListClass[] = L"CheckedListBox";
inline constexpr int kZEF_CheckedListInnerId = 2000;
inline constexpr int kZEF_CheckedListY = 30;
inline constexpr int kZEF_CheckedListWidth = 280;
inline constexpr int kZEF_CheckedListHeight = 340;

// Registered from the system's "ListBox" class description with the
// container's handler; false when that fails.
bool ZEF_CheckedListBox_register();

// A container at (x, 30), 280 x 340 (scaled to dpi), with the list's style:
// WS_CHILD, WS_VISIBLE, WS_VSCROLL, LBS_NOTIFY, LBS_SORT, LBS_EXTENDEDSEL,
// LBS_DISABLENOSCROLL.
HWND ZEF_CheckedListBox_create(HWND parent, int id, int x, UINT dpi = USER_DEFAULT_SCREEN_DPI);

// Item i's text (at most 100 units) added at index i.
void ZEF_CheckedListBox_add(HWND list, const std::wstring& text);
std::uint32_t ZEF_CheckedListBox_data(HWND list, int item);
void ZEF_CheckedListBox_setData(HWND list, int item, std::uint32_t data);
int ZEF_CheckedListBox_count(HWND list);
bool ZEF_CheckedListBox_ticked(HWND list, int item);
