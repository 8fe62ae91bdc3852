// The dialogs and message boxes that run on worker threads, each in its own
// message loop: the end of the run closes every one of them (by a posted
// message the window answers by ending), so that no worker is left waiting
// in one while the window thread waits for the workers. A window added after
// the end is closed at once.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

class ZEF_ModalSet {
 public:
  // How a window is told to end: the message posted to it.
  struct Close {
    UINT message = WM_CLOSE;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  // Keeps the window until remove(); false when the set has ended (the
  // window was told to end already).
  bool add(HWND window, Close close);
  void remove(HWND window);
  // Tells every kept window to end, and every later one at once.
  void end();
  [[nodiscard]] bool ended() const;

 private:
  struct Entry {
    HWND window;
    Close close;
  };
  mutable std::mutex lock_;
  bool ended_ = false;
  std::vector<Entry> open_;
};
