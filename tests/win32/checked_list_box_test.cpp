// The checked list box: its container and inner list, items kept in the
// order they are inserted, the item height, and the tick's rules: the space
// bar on the caret's item, a press on the caret's item or a double click (not
// for an inactive item), a right press doing nothing, no search by typing,
// and a check-changed notice under the container's id for every data change.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/checked_list.h"
#include "support/win32_driver.h"
#include "win32/checked_list_box.h"

namespace {

using namespace win32test;

constexpr int kListId = 10;

// The list's parent: it counts the check-changed notices it gets.
struct Host {
  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && HIWORD(wp) == kZEF_CheckChanged) {
      auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(w, GWLP_USERDATA));
      if (host != nullptr) host->changes.push_back(LOWORD(wp));
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  Host() {
    WNDCLASSW c = {};
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"TarnloListHost";
    RegisterClassW(&c);
    window = CreateWindowExW(0, L"TarnloListHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 400,
                             nullptr, nullptr, c.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    EXPECT_TRUE(ZEF_CheckedListBox_register());
    list = ZEF_CheckedListBox_create(window, kListId, 10);
    inner = GetDlgItem(list, kZEF_CheckedListInnerId);
  }
  ~Host() { DestroyWindow(window); }

  RECT item(int i) const {
    RECT r = {};
    SendMessageW(inner, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void click(int i, bool doubleClick = false) const {
    const RECT r = item(i);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (doubleClick) {
      SendMessageW(inner, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(inner, WM_LBUTTONUP, 0, at);
    }
    SendMessageW(inner, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(inner, WM_LBUTTONUP, 0, at);
  }
  std::vector<bool> ticks() const {
    std::vector<bool> t;
    for (int i = 0; i < ZEF_CheckedListBox_count(list); ++i)
      t.push_back(ZEF_CheckedListBox_ticked(list, i));
    return t;
  }
  int caret() const { return static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }

  HWND window = nullptr;
  HWND list = nullptr;
  HWND inner = nullptr;
  std::vector<int> changes;
};

TEST(CheckedListBox, AContainerAroundAnOwnerDrawnListInTheDefaultGuiFont) {
  Host host;
  ASSERT_NE(host.list, nullptr);
  ASSERT_NE(host.inner, nullptr);
  EXPECT_EQ(classOf(host.list), L"CheckedListBox");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host.list, GWL_STYLE)), WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(GetWindowLongW(host.list, GWL_EXSTYLE), 0);
  const auto style = static_cast<DWORD>(GetWindowLongW(host.inner, GWL_STYLE));
  for (DWORD bit : {DWORD{LBS_OWNERDRAWFIXED}, DWORD{LBS_HASSTRINGS}, DWORD{LBS_EXTENDEDSEL},
                    DWORD{LBS_NOTIFY}, DWORD{WS_VSCROLL}, DWORD{LBS_DISABLENOSCROLL}}) {
    EXPECT_EQ(style & bit, bit) << bit;
  }
  EXPECT_EQ(style & LBS_OWNERDRAWVARIABLE, 0u);
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(host.inner, WM_GETFONT, 0, 0)),
            GetStockObject(DEFAULT_GUI_FONT));
  const RECT r = rectInParent(host.list);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 280);
  // The list rounds its height to whole items; the container follows it.
  const int itemHeight = static_cast<int>(SendMessageW(host.list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ((r.bottom - r.top) % itemHeight, 0);
  EXPECT_LE(r.bottom - r.top, 340);
  EXPECT_EQ(rectInParent(host.inner).bottom - rectInParent(host.inner).top, r.bottom - r.top);
  // An item as high as the dialog's font (the context's own, as the parent
  // reports none) and its leading.
  HDC dc = GetDC(host.list);
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(host.list, dc);
  EXPECT_GE(itemHeight, tm.tmHeight + tm.tmExternalLeading);

  for (const wchar_t* name : {L"Norway", L"Austria", L"Malta"})
    ZEF_CheckedListBox_add(host.list, name);
  wchar_t text[32] = {};
  SendMessageW(host.list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Norway");  // the order of insertion, not sorted
  SendMessageW(host.list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Malta");
}

TEST(CheckedListBox, TheTicksRules) {
  Host host;
  for (const wchar_t* name : {L"Norway", L"Austria", L"Malta", L"Cyprus"}) {
    ZEF_CheckedListBox_add(host.list, name);
  }
  ZEF_CheckedListBox_setData(host.list, 3, 1);  // inactive
  host.changes.clear();

  // The space bar: the caret's item.
  SendMessageW(host.list, LB_SETCARETINDEX, 1, FALSE);
  SendMessageW(host.inner, WM_CHAR, L' ', 0);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(host.changes, std::vector<int>{kListId});

  // A press on another item moves the caret there without a tick; a second
  // press on it ticks it.
  host.click(2);
  EXPECT_EQ(host.caret(), 2);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{false, true, false, false}));
  host.click(2);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{false, true, true, false}));

  // A double click ticks at once.
  host.click(0, true);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{true, true, true, false}));

  // An inactive item: the mouse leaves it, the space bar does not.
  host.click(3);
  host.click(3);
  host.click(3, true);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(host.caret(), 3);
  SendMessageW(host.inner, WM_CHAR, L' ', 0);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(ZEF_CheckedListBox_data(host.list, 3), kZEF_CheckTicked | 1u);  // still inactive

  // A right press and typing do nothing.
  const RECT r = host.item(1);
  SendMessageW(host.inner, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 20, r.top + 2));
  SendMessageW(host.inner, WM_CHAR, L'N', 0);
  EXPECT_EQ(host.caret(), 3);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{true, true, true, true}));

  // A press on the caret's item unticks it again.
  host.click(2);
  host.click(2);
  EXPECT_EQ(host.ticks(), (std::vector<bool>{true, true, false, true}));
  // Every change was told, under the container's id.
  EXPECT_EQ(host.changes.size(), 5u);
  for (int id : host.changes) EXPECT_EQ(id, kListId);
}

}  // namespace
