#include "win32/checked_list_box.h"

#include <windowsx.h>

#include "dialogs/checked_list.h"
#include "win32/window_helpers.h"

namespace {

// The inner list's own handler, kept while ours stands in for it.
constexpr wchar_t kOwnHandler[] = L"Wprc";
// The inner list's font when the monitor is not at 96 DPI (the stock font is
// made for that); deleted with the container.
constexpr wchar_t kScaledFont[] = L"ZefFont";
constexpr int kNameUnits = 100;

WNDPROC ownHandler(HWND inner) { return reinterpret_cast<WNDPROC>(GetPropW(inner, kOwnHandler)); }

LRESULT own(HWND inner, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC handler = ownHandler(inner);
  return handler != nullptr ? CallWindowProcW(handler, inner, message, wParam, lParam)
                            : DefWindowProcW(inner, message, wParam, lParam);
}

HWND innerOf(HWND container) { return GetDlgItem(container, kZEF_CheckedListInnerId); }

void repaintItem(HWND inner, int item) {
  RECT r;
  if (own(inner, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)) !=
      LB_ERR) {
    InvalidateRect(inner, &r, TRUE);
  }
}

void toggle(HWND inner, int item) {
  const auto data = static_cast<std::uint32_t>(own(inner, LB_GETITEMDATA, item, 0));
  // Through this handler, so that the container hears of it.
  SendMessageW(inner, LB_SETITEMDATA, static_cast<WPARAM>(item),
               static_cast<LPARAM>(ZEF_CheckedList_toggled(data)));
  repaintItem(inner, item);
}

int caretItem(HWND inner) {
  const auto caret = static_cast<int>(own(inner, LB_GETCARETINDEX, 0, 0));
  const auto count = static_cast<int>(own(inner, LB_GETCOUNT, 0, 0));
  return caret >= 0 && caret < count ? caret : -1;
}

// The item whose rectangle holds the point, or -1.
int itemAt(HWND inner, POINT p) {
  const LRESULT hit = own(inner, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  if (HIWORD(hit) != 0) return -1;
  const int item = LOWORD(hit);
  RECT r;
  if (own(inner, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)) ==
          LB_ERR ||
      !PtInRect(&r, p)) {
    return -1;
  }
  return item;
}

LRESULT CALLBACK innerProc(HWND inner, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      if (wParam == L' ') {
        if (const int caret = caretItem(inner); caret >= 0) toggle(inner, caret);
      }
      // No search by typing.
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (const int item = itemAt(inner, p); item >= 0) {
        const auto data = static_cast<std::uint32_t>(own(inner, LB_GETITEMDATA, item, 0));
        if (ZEF_CheckedList_pressToggles(data, item == caretItem(inner),
                                         message == WM_LBUTTONDBLCLK)) {
          toggle(inner, item);
        }
      }
      // Selection and caret as for any press.
      return own(inner, WM_LBUTTONDOWN, wParam, lParam);
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      return 0;
    case LB_SETITEMDATA: {
      const LRESULT result = own(inner, message, wParam, lParam);
      if (result != LB_ERR) {
        SendMessageW(GetParent(inner), WM_COMMAND,
                     MAKEWPARAM(kZEF_CheckedListInnerId, kZEF_CheckChanged),
                     reinterpret_cast<LPARAM>(inner));
      }
      return result;
    }
    case WM_DESTROY: {
      WNDPROC handler = ownHandler(inner);
      if (handler != nullptr) {
        SetWindowLongPtrW(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(handler));
        RemovePropW(inner, kOwnHandler);
        return CallWindowProcW(handler, inner, message, wParam, lParam);
      }
      return DefWindowProcW(inner, message, wParam, lParam);
    }
    default:
      return own(inner, message, wParam, lParam);
  }
}

// The font the parent reports, or the device context's own.
void measure(HWND container, MEASUREITEMSTRUCT* item) {
  HWND parent = GetParent(container);
  auto font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  HDC dc = GetDC(container);
  if (dc == nullptr) return;
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(container, dc);
  item->itemHeight = static_cast<UINT>(ZEF_CheckedList_itemHeight(
      static_cast<int>(item->itemHeight), tm.tmHeight, tm.tmExternalLeading));
}

RECT winRect(const ZEF_ListRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void draw(const DRAWITEMSTRUCT* d) {
  if (d->itemID == static_cast<UINT>(-1)) return;
  if ((d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) return;
  HWND inner = d->hwndItem;
  const auto length = static_cast<int>(own(inner, LB_GETTEXTLEN, d->itemID, 0));
  std::wstring text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
  if (length > 0) {
    const auto got = own(inner, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  } else {
    text.clear();
  }
  const auto data = static_cast<std::uint32_t>(d->itemData);
  HDC dc = d->hDC;
  TEXTMETRICW tm = {};
  GetTextMetricsW(dc, &tm);
  const ZEF_ListRect item{d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom};
  const ZEF_ListRect box = ZEF_CheckedList_boxRect(item, tm.tmHeight);
  RECT boxRect = winRect(box);
  RECT textRect = winRect(ZEF_CheckedList_textRect(item, box, tm.tmAveCharWidth));

  UINT state = DFCS_BUTTONCHECK;
  if (ZEF_CheckedList_isTicked(data)) state |= DFCS_CHECKED;
  const bool inactive = ZEF_CheckedList_isInactive(data);
  if (inactive) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &boxRect, DFC_BUTTON, state);

  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  const COLORREF oldBack = selected ? SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT)) : GetBkColor(dc);
  const COLORREF oldText =
      selected ? SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT))
               : (inactive ? SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT)) : GetTextColor(dc));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &textRect, nullptr, 0, nullptr);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (selected && (d->itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &textRect);
  SetBkColor(dc, oldBack);
  SetTextColor(dc, oldText);
}

// The container's own messages; everything else goes to the inner list.
bool windowManagement(UINT message) {
  if (message >= WM_NCCREATE && message <= WM_NCXBUTTONDBLCLK) return true;  // the WM_NC* range
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_MOVE:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_GETMINMAXINFO:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_ENABLE:
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
    case WM_PARENTNOTIFY:
    case WM_PRINT:
    case WM_PRINTCLIENT:
    case WM_SYNCPAINT:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
    case WM_GETOBJECT:
    case WM_KILLFOCUS:
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE:
    case WM_THEMECHANGED:
    case WM_SETREDRAW:
      return true;
    default:
      return false;
  }
}

HFONT listFont(UINT dpi) {
  auto stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (dpi == USER_DEFAULT_SCREEN_DPI) return stock;
  LOGFONTW lf = {};
  if (GetObjectW(stock, sizeof lf, &lf) == 0) return stock;
  lf.lfHeight = ZEF_Dpi_scale(lf.lfHeight, dpi);
  HFONT scaled = CreateFontIndirectW(&lf);
  return scaled != nullptr ? scaled : stock;
}

LRESULT create(HWND container, const CREATESTRUCTW* cs) {
  const DWORD style = (static_cast<DWORD>(cs->style) & ~static_cast<DWORD>(LBS_OWNERDRAWVARIABLE)) |
                      LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  HWND inner =
      CreateWindowExW(cs->dwExStyle, L"ListBox", nullptr, style, 0, 0, cs->cx, cs->cy, container,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kZEF_CheckedListInnerId)),
                      GetModuleHandleW(nullptr), nullptr);
  if (inner == nullptr) return -1;
  HFONT font = listFont(ZEF_Dpi_of(GetParent(container)));
  if (font != GetStockObject(DEFAULT_GUI_FONT)) SetPropW(container, kScaledFont, font);
  SendMessageW(inner, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetPropW(inner, kOwnHandler, reinterpret_cast<HANDLE>(GetWindowLongPtrW(inner, GWLP_WNDPROC)));
  SetWindowLongPtrW(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(innerProc));
  SetWindowLongPtrW(container, GWL_STYLE,
                    static_cast<LONG_PTR>(WS_CHILD | (static_cast<DWORD>(cs->style) & WS_TABSTOP)));
  SetWindowLongPtrW(container, GWL_EXSTYLE, 0);
  SetWindowPos(container, nullptr, 0, 0, cs->cx, cs->cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return 0;
}

void resize(HWND container, int cx, int cy) {
  HWND inner = innerOf(container);
  if (inner == nullptr) return;
  SetWindowPos(inner, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(inner, &r);
  // The list rounds its height to whole items; the container follows it.
  const int height = r.bottom - r.top;
  if (height != cy) {
    SetWindowPos(container, nullptr, 0, 0, cx, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT CALLBACK containerProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return create(container, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_SIZE:
      resize(container, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_MEASUREITEM:
      measure(container, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      draw(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      return SendMessageW(GetParent(container), message, wParam, lParam);
    case WM_COMMAND:
      // The inner list's notifications, as the container's.
      return SendMessageW(GetParent(container), WM_COMMAND,
                          MAKEWPARAM(GetDlgCtrlID(container), HIWORD(wParam)),
                          reinterpret_cast<LPARAM>(container));
    case WM_SETFOCUS:
      if (HWND inner = innerOf(container)) SetFocus(inner);
      return 0;
    case WM_NCDESTROY:
      if (HANDLE font = RemovePropW(container, kScaledFont)) DeleteObject(font);
      return DefWindowProcW(container, message, wParam, lParam);
    default:
      break;
  }
  if (windowManagement(message)) return DefWindowProcW(container, message, wParam, lParam);
  HWND inner = innerOf(container);
  return inner != nullptr ? SendMessageW(inner, message, wParam, lParam)
                          : DefWindowProcW(container, message, wParam, lParam);
}

}  // namespace

bool ZEF_CheckedListBox_register() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(instance, kZEF_CheckedListClass, &existing)) return true;
  WNDCLASSEXW c = {};
  c.cbSize = sizeof(c);
  if (!GetClassInfoExW(nullptr, L"ListBox", &c)) return false;
  c.lpfnWndProc = containerProc;
  c.hInstance = instance;
  c.lpszClassName = kZEF_CheckedListClass;
  return RegisterClassExW(&c) != 0;
}

HWND ZEF_CheckedListBox_create(HWND parent, int id, int x, UINT dpi) {
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_EXTENDEDSEL |
                      LBS_DISABLENOSCROLL;
  return CreateWindowExW(
      0, kZEF_CheckedListClass, L"", style, ZEF_Dpi_scale(x, dpi),
      ZEF_Dpi_scale(kZEF_CheckedListY, dpi), ZEF_Dpi_scale(kZEF_CheckedListWidth, dpi),
      ZEF_Dpi_scale(kZEF_CheckedListHeight, dpi), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void ZEF_CheckedListBox_add(HWND list, const std::wstring& text) {
  const std::wstring shown = text.substr(0, kNameUnits);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(count),
               reinterpret_cast<LPARAM>(shown.c_str()));
}

std::uint32_t ZEF_CheckedListBox_data(HWND list, int item) {
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0);
  return data == LB_ERR ? 0 : static_cast<std::uint32_t>(data);
}

void ZEF_CheckedListBox_setData(HWND list, int item, std::uint32_t data) {
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(data));
}

int ZEF_CheckedListBox_count(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

bool ZEF_CheckedListBox_ticked(HWND list, int item) {
  return ZEF_CheckedList_isTicked(ZEF_CheckedListBox_data(list, item));
}
