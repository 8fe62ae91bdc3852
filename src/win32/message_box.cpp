#include "win32/message_box.h"

#include <string>

#include "win32/modal_set.h"
#include "win32/window_helpers.h"

namespace {

// One box being shown on this thread; a box shown from within another's
// message loop stacks on it.
struct Showing {
  bool relabelPending = true;
  HHOOK hook = nullptr;
  HWND box = nullptr;
  int escape = IDOK;
  ZEF_ModalSet* modals = nullptr;
  Showing* outer = nullptr;
};

thread_local Showing* t_showing = nullptr;

constexpr struct {
  int id;
  const wchar_t* text;
} kButtons[] = {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDYES, L"Yes"}, {IDNO, L"No"}};

int escapeOf(int kind) {
  switch (kind & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

LRESULT CALLBACK relabel(int code, WPARAM wParam, LPARAM lParam) {
  Showing* s = t_showing;
  if (s != nullptr && code == HCBT_ACTIVATE && s->relabelPending) {
    s->relabelPending = false;
    s->box = reinterpret_cast<HWND>(wParam);
    for (const auto& b : kButtons) {
      if (GetDlgItem(s->box, b.id) != nullptr) SetDlgItemTextW(s->box, b.id, b.text);
    }
    if (s->modals != nullptr) {
      (void)s->modals->add(s->box, {WM_COMMAND, static_cast<WPARAM>(s->escape), 0});
    }
  }
  if (s != nullptr) (void)CallNextHookEx(s->hook, code, wParam, lParam);
  return 0;
}

}  // namespace

int ZEF_Window_messageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                          int kind, ZEF_ModalSet* modals) {
  if (modals != nullptr && modals->ended()) return 0;
  Showing showing;
  showing.escape = escapeOf(kind);
  showing.modals = modals;
  showing.outer = t_showing;
  t_showing = &showing;
  showing.hook = SetWindowsHookExW(WH_CBT, relabel, nullptr, GetCurrentThreadId());
  const std::wstring wideText = ZEF_Win32_wide(text);
  const std::wstring wideCaption = ZEF_Win32_wide(caption);
  const int pressed = MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(),
                                  static_cast<UINT>(kind) & (MB_TYPEMASK | MB_ICONMASK));
  if (showing.hook != nullptr) UnhookWindowsHookEx(showing.hook);
  if (modals != nullptr && showing.box != nullptr) modals->remove(showing.box);
  t_showing = showing.outer;
  return pressed;
}
