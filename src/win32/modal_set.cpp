#include "win32/modal_set.h"

#include <algorithm>

bool ZEF_ModalSet::add(HWND window, Close close) {
  std::lock_guard lock(lock_);
  if (ended_) {
    PostMessageW(window, close.message, close.wParam, close.lParam);
    return false;
  }
  open_.push_back({window, close});
  return true;
}

void ZEF_ModalSet::remove(HWND window) {
  std::lock_guard lock(lock_);
  std::erase_if(open_, [window](const Entry& e) { return e.window == window; });
}

void ZEF_ModalSet::end() {
  std::lock_guard lock(lock_);
  ended_ = true;
  // Posted: a window's thread may be waiting for this one.
  for (const Entry& e : open_)
    PostMessageW(e.window, e.close.message, e.close.wParam, e.close.lParam);
}

bool ZEF_ModalSet::ended() const {
  std::lock_guard lock(lock_);
  return ended_;
}
