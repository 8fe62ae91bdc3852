// What the three dialog windows share: a centred window of the dialog's
// class owned by the main window, made and run on the calling thread in a
// message loop of its own until OK ends it or it is closed; the owner
// disabled meanwhile, enabled and brought to the front after; the window's
// controls in a ZEF_Layout; boxes owned by the dialog; the modal set's end
// closing it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "win32/window_helpers.h"

class ZEF_ModalSet;

class ZEF_DialogWindow {
 public:
  virtual ~ZEF_DialogWindow() = default;

  // The class's window procedure (every dialog class registers it).
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // The whole run: kZEF_DialogNoWindow when the window cannot be made, else
  // what end() was given (kZEF_DialogClosed when it was closed).
  int run(HWND owner, const wchar_t* className, const std::wstring& title, int width, int height,
          ZEF_ModalSet* modals);

  // When the window is made: its controls.
  virtual void onCreate() = 0;
  virtual void onCommand(int id, int code, HWND control) = 0;
  // The background; false: the class's own.
  virtual bool onEraseBackground(HDC) { return false; }
  // A static's colours; null: the default ones.
  virtual HBRUSH onColorStatic(HDC, HWND) { return nullptr; }

  // OK's end: the result, and the loop ends.
  void end(int result);
  // A box owned by the dialog.
  int showBox(std::string_view text, std::string_view caption, int kind);

  HWND window() const { return window_; }
  ZEF_Layout& layout() { return layout_; }

 private:
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  ZEF_Layout layout_;
  ZEF_ModalSet* modals_ = nullptr;
  int result_ = 0;
  bool looping_ = false;
};
