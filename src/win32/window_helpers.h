// The small window helpers every window of the program uses: class
// registration (the program icon, the menu colour as background), a centred
// top-level window, child controls with the program's font, UTF-8 and
// UTF-16 texts, and the scaling to the monitor's DPI. Sizes and places are
// given as the windows were drawn, at 96 DPI; ZEF_Layout keeps each
// control's such rectangle and puts it again when the window moves to a
// monitor of another DPI.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "win32/dpi.h"

// The program icon's resource id.
inline constexpr int kZEF_IconResource = 102;
// Dialogs and the main window: WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU,
// WS_MINIMIZEBOX, no extended style.
inline constexpr DWORD kZEF_TopLevelStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

std::wstring ZEF_Win32_wide(std::string_view utf8);
std::wstring ZEF_Win32_wide(std::u16string_view text);
std::u16string ZEF_Win32_u16(std::wstring_view text);
// A window's text, whole.
std::wstring ZEF_Win32_text(HWND window);

// No style bits, no extra bytes, the program icon, no class cursor (the
// arrow then), the menu colour as background, no menu. 1 when registered
// (or already registered by this program), else 0.
int ZEF_Window_registerClass(WNDPROC handler, const wchar_t* className);

// A top-level window of the given outer size (at 96 DPI, scaled to the
// primary monitor's DPI), centred on the primary screen with signed division,
// shown and painted at once; param reaches WM_NCCREATE and WM_CREATE.
HWND ZEF_Window_createCentered(HWND owner, int width, int height, const wchar_t* className,
                               const wchar_t* title, void* param);

// The controls of one window at their 96-DPI rectangles, with the window's
// font: put again (and given the font again) when the DPI changes.
class ZEF_Layout {
 public:
  ZEF_Layout() = default;
  ~ZEF_Layout();
  ZEF_Layout(const ZEF_Layout&) = delete;
  ZEF_Layout& operator=(const ZEF_Layout&) = delete;

  // The window and its DPI; the program's font at that DPI is made.
  void attach(HWND window);
  HWND window() const { return window_; }
  UINT dpi() const { return dpi_; }
  HFONT font() const { return font_; }

  // A child control (style | WS_CHILD | WS_VISIBLE), placed at its 96-DPI
  // rectangle and given the font; null when it cannot be made.
  HWND createChild(DWORD style, const wchar_t* className, const wchar_t* text, int x, int y,
                   int width, int height, int id, HWND parent = nullptr);
  // A control made otherwise, kept for the DPI changes; ownFont: it keeps its own font.
  void keep(HWND control, int x, int y, int width, int height, bool ownFont = false);
  // Where a kept control stands at 96 DPI now (its place may be changed).
  void move(HWND control, int x, int y, int width, int height);
  // A kept control that was given a font of its own keeps it.
  void keepOwnFont(HWND control);
  // A rectangle scaled to the window's DPI.
  RECT scaled(int x, int y, int width, int height) const;
  int scale(int v) const { return ZEF_Dpi_scale(v, dpi_); }

  // WM_DPICHANGED: the window to the suggested rectangle, the font remade,
  // every control put again.
  void dpiChanged(UINT dpi, const RECT* suggested);

 private:
  struct Entry {
    HWND control;
    int x, y, width, height;
    bool ownFont;
  };
  void place(const Entry& e) const;

  HWND window_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  std::vector<Entry> entries_;
};
