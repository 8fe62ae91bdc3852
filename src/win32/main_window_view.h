// The main window, class "ZEF_UPDATE": every control of the window's table
// (app/window_controls.h) with its id, Win32 class, style, text and place,
// in the program's font; the note in red on a transparent background; the
// menu's items (the brand code, "Verify after writing") in the system menu;
// and the window's own events handed to the controller: the three buttons,
// the close box, the timers, the two private messages, a file dropped onto
// it. What the controls show is the window layer's business.
#pragma once

#include <windows.h>

#include <vector>

#include "win32/window_helpers.h"

class ZEF_MainWindow;
class ZEF_Win32WindowLayer;

inline constexpr wchar_t kZEF_MainWindowClass[] = L"ZEF_UPDATE";
// The system menu's ids of the controller's menu items, in their order:
// multiples of 16, the low four bits of a system command being the system's.
inline constexpr UINT kZEF_SystemMenuFirst = 10000;
inline constexpr UINT kZEF_SystemMenuStep = 16;

class ZEF_Win32MainWindow {
 public:
  ZEF_Win32MainWindow(ZEF_MainWindow& controller, ZEF_Win32WindowLayer& layer);
  ~ZEF_Win32MainWindow();
  ZEF_Win32MainWindow(const ZEF_Win32MainWindow&) = delete;
  ZEF_Win32MainWindow& operator=(const ZEF_Win32MainWindow&) = delete;

  static bool registerClass();
  // The window, centred, of the controller's size; null when it cannot be made.
  HWND create();
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void build();
  void addMenuItems();
  void updateMenu();
  bool onMenuCommand(UINT id);
  void chooseFile();
  void onDrop(HDROP drop);

  ZEF_MainWindow& controller_;
  ZEF_Win32WindowLayer& layer_;
  HWND window_ = nullptr;
  HWND note_ = nullptr;
  ZEF_Layout layout_;
  std::vector<int> menuIds_;  // the controller's item ids, by position
};
