#include "win32/dialog_window.h"

#include "app/window_layer.h"
#include "win32/message_box.h"
#include "win32/modal_set.h"
#include "zef_common/str.h"

LRESULT CALLBACK ZEF_DialogWindow::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* dialog = static_cast<ZEF_DialogWindow*>(create->lpCreateParams);
    dialog->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
  }
  auto* dialog = reinterpret_cast<ZEF_DialogWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (dialog == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return dialog->handle(message, wParam, lParam);
}

LRESULT ZEF_DialogWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      layout_.attach(window_);
      onCreate();
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_ERASEBKGND:
      if (onEraseBackground(reinterpret_cast<HDC>(wParam))) return 1;
      break;
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush =
              onColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_DPICHANGED:
      layout_.dpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      // Also through the close box; not for the window put away after the loop.
      if (looping_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

int ZEF_DialogWindow::run(HWND owner, const wchar_t* className, const std::wstring& title,
                          int width, int height, ZEF_ModalSet* modals) {
  modals_ = modals;
  result_ = kZEF_DialogClosed;
  looping_ = true;
  HWND window = ZEF_Window_createCentered(owner, width, height, className, title.c_str(), this);
  if (window == nullptr) {
    looping_ = false;
    return kZEF_DialogNoWindow;
  }
  if (modals_ != nullptr) (void)modals_->add(window, {});
  if (owner != nullptr) EnableWindow(owner, FALSE);
  MSG message;
  while (looping_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  looping_ = false;
  if (modals_ != nullptr) modals_->remove(window);
  // The owner first: a window that goes while its owner is disabled hands
  // the activation to another program.
  if (owner != nullptr) EnableWindow(owner, TRUE);
  if (IsWindow(window)) DestroyWindow(window);
  if (owner != nullptr) SetForegroundWindow(owner);
  return result_;
}

void ZEF_DialogWindow::end(int result) {
  result_ = result;
  PostQuitMessage(0);
}

int ZEF_DialogWindow::showBox(std::string_view text, std::string_view caption, int kind) {
  return ZEF_Window_messageBox(window_, ZEF_Str_toWide(std::string(text)),
                               ZEF_Str_toWide(std::string(caption)), kind, modals_);
}
