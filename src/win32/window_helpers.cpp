#include "win32/window_helpers.h"

#include "win32/ui_font.h"
#include "zef_common/wide_text.h"

std::wstring ZEF_Win32_wide(std::string_view utf8) { return ZEF_Wide_fromUtf8(utf8); }

std::wstring ZEF_Win32_wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::u16string ZEF_Win32_u16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring ZEF_Win32_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

int ZEF_Window_registerClass(WNDPROC handler, const wchar_t* className) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing = {};
  if (GetClassInfoW(instance, className, &existing)) return 1;
  WNDCLASSW c = {};
  c.lpfnWndProc = handler;
  c.hInstance = instance;
  c.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kZEF_IconResource));
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
  c.lpszClassName = className;
  return RegisterClassW(&c) != 0 ? 1 : 0;
}

HWND ZEF_Window_createCentered(HWND owner, int width, int height, const wchar_t* className,
                               const wchar_t* title, void* param) {
  const UINT dpi = ZEF_Dpi_system();
  const int w = ZEF_Dpi_scale(width, dpi);
  const int h = ZEF_Dpi_scale(height, dpi);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND window = CreateWindowExW(0, className, title, kZEF_TopLevelStyle, x, y, w, h, owner, nullptr,
                                GetModuleHandleW(nullptr), param);
  if (window != nullptr) UpdateWindow(window);
  return window;
}

ZEF_Layout::~ZEF_Layout() {
  if (font_ != nullptr) DeleteObject(font_);
}

void ZEF_Layout::attach(HWND window) {
  window_ = window;
  dpi_ = ZEF_Dpi_of(window);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = ZEF_UiFont_create(dpi_);
}

HWND ZEF_Layout::createChild(DWORD style, const wchar_t* className, const wchar_t* text, int x,
                             int y, int width, int height, int id, HWND parent) {
  HWND owner = parent != nullptr ? parent : window_;
  const RECT r = scaled(x, y, width, height);
  HWND control = CreateWindowExW(0, className, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, owner,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) return nullptr;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  entries_.push_back({control, x, y, width, height, false});
  return control;
}

void ZEF_Layout::keep(HWND control, int x, int y, int width, int height, bool ownFont) {
  entries_.push_back({control, x, y, width, height, ownFont});
}

void ZEF_Layout::move(HWND control, int x, int y, int width, int height) {
  for (Entry& e : entries_) {
    if (e.control != control) continue;
    e = {control, x, y, width, height, e.ownFont};
    place(e);
    return;
  }
}

void ZEF_Layout::keepOwnFont(HWND control) {
  for (Entry& e : entries_) {
    if (e.control == control) e.ownFont = true;
  }
}

RECT ZEF_Layout::scaled(int x, int y, int width, int height) const {
  const int left = scale(x);
  const int top = scale(y);
  return {left, top, left + scale(width), top + scale(height)};
}

void ZEF_Layout::place(const Entry& e) const {
  const RECT r = scaled(e.x, e.y, e.width, e.height);
  SetWindowPos(e.control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ZEF_Layout::dpiChanged(UINT dpi, const RECT* suggested) {
  if (dpi == 0 || dpi == dpi_) return;
  dpi_ = dpi;
  HFONT old = font_;
  font_ = ZEF_UiFont_create(dpi_);
  if (suggested != nullptr) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const Entry& e : entries_) {
    if (!e.ownFont) SendMessageW(e.control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    place(e);
  }
  if (old != nullptr) DeleteObject(old);
  InvalidateRect(window_, nullptr, TRUE);
}
