// The Settings dialog's window, class "Setting": the controls of the form
// (dialogs/settings_form.h) in their places, the hidden ones made and
// hidden, the band boxes in a sideways-scrolling area when there are more
// than two columns of them; OK collects into the copies, the close box
// leaves them.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "dialogs/settings_form.h"
#include "win32/dialog_window.h"
#include "win32/dialogs.h"
#include "win32/label_fit.h"

namespace {

constexpr wchar_t kBandAreaClass[] = L"SettingBands";

DWORD styleOf(ZEF_SettingsControlKind kind) {
  switch (kind) {
    case ZEF_SettingsControlKind::check:
      return BS_AUTOCHECKBOX | BS_LEFT;
    case ZEF_SettingsControlKind::label:
      return SS_RIGHT;
    case ZEF_SettingsControlKind::list:
      return CBS_DROPDOWNLIST | WS_VSCROLL;
    case ZEF_SettingsControlKind::edit:
      return WS_BORDER;
    case ZEF_SettingsControlKind::centredEdit:
      return ES_CENTER | WS_BORDER;
  }
  return 0;
}

const wchar_t* classOf(ZEF_SettingsControlKind kind) {
  switch (kind) {
    case ZEF_SettingsControlKind::check:
      return L"button";
    case ZEF_SettingsControlKind::label:
      return L"static";
    case ZEF_SettingsControlKind::list:
      return L"combobox";
    default:
      return L"edit";
  }
}

// The area the bands scroll in: its children move sideways with its bar.
LRESULT CALLBACK bandAreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL: {
      SCROLLINFO info = {};
      info.cbSize = sizeof(info);
      info.fMask = SIF_ALL;
      GetScrollInfo(area, SB_HORZ, &info);
      int pos = info.nPos;
      const int line = 20;
      switch (LOWORD(wParam)) {
        case SB_LINELEFT:
          pos -= line;
          break;
        case SB_LINERIGHT:
          pos += line;
          break;
        case SB_PAGELEFT:
          pos -= static_cast<int>(info.nPage);
          break;
        case SB_PAGERIGHT:
          pos += static_cast<int>(info.nPage);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          pos = info.nTrackPos;
          break;
        case SB_LEFT:
          pos = info.nMin;
          break;
        case SB_RIGHT:
          pos = info.nMax;
          break;
        default:
          break;
      }
      pos = std::clamp(pos, info.nMin,
                       std::max(info.nMin, info.nMax - static_cast<int>(info.nPage) + 1));
      if (pos != info.nPos) {
        ScrollWindowEx(area, info.nPos - pos, 0, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        info.fMask = SIF_POS;
        info.nPos = pos;
        SetScrollInfo(area, SB_HORZ, &info, TRUE);
      }
      return 0;
    }
    case WM_COMMAND:
      // The boxes' clicks are the dialog's.
      return SendMessageW(GetParent(area), message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(GetParent(area), message, wParam, lParam);
    default:
      return DefWindowProcW(area, message, wParam, lParam);
  }
}

class SettingsDialog final : public ZEF_DialogWindow {
 public:
  explicit SettingsDialog(ZEF_SettingsChoice& choice)
      : choice_(choice), form_(ZEF_SettingsDialog_build(choice)) {}

  int run(HWND owner, ZEF_ModalSet* modals) {
    return ZEF_DialogWindow::run(owner, kZEF_SettingsClass,
                                 std::wstring(form_.title.begin(), form_.title.end()),
                                 kZEF_SettingsWidth, kZEF_SettingsHeight, modals);
  }

 protected:
  void onCreate() override {
    for (const ZEF_SettingsControl& c : kZEF_SettingsControls) {
      HWND w = layout().createChild(styleOf(c.kind), classOf(c.kind),
                                    ZEF_Win32_wide(std::string_view(c.text)).c_str(), c.x, c.y,
                                    c.width, c.height, c.id);
      if (c.id == kZEF_SettingsZoneListId) zone_ = w;
    }
    for (int k = 0; k < kZEF_SettingsZoneItems; ++k) {
      SendMessageW(
          zone_, CB_ADDSTRING, 0,
          reinterpret_cast<LPARAM>(ZEF_Win32_wide(ZEF_SettingsDialog_zoneText(k)).c_str()));
    }
    SendMessageW(zone_, CB_SETCURSEL, static_cast<WPARAM>(form_.zoneItem), 0);
    addBands();
    for (const ZEF_SettingsControl& c : kZEF_SettingsControls) {
      if (!c.shown) ShowWindow(GetDlgItem(window(), c.id), SW_HIDE);
    }
    const int* ok = kZEF_SettingsOkRect;
    layout().createChild(WS_BORDER | BS_DEFPUSHBUTTON, L"button",
                         ZEF_Win32_wide(std::string_view(kZEF_SettingsOkText)).c_str(), ok[0],
                         ok[1], ok[2], ok[3], kZEF_SettingsOkId);
  }

  void onCommand(int id, int, HWND) override {
    if (id != kZEF_SettingsOkId) return;
    for (std::size_t i = 0; i < form_.bands.size() && i < bands_.size(); ++i) {
      form_.bands[i].checked = SendMessageW(bands_[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    form_.zoneItem = static_cast<int>(SendMessageW(zone_, CB_GETCURSEL, 0, 0));
    // OK that found nothing to store ends the dialog as a close does.
    end(ZEF_SettingsDialog_collect(form_, choice_) == 1 ? kZEF_DialogConfirmed : kZEF_DialogClosed);
  }

 private:
  void addBands() {
    HWND parent = window();
    int offsetX = 0;
    int offsetY = 0;
    if (form_.bandsScroll) {
      const ZEF_SettingsArea& a = kZEF_SettingsBandArea;
      area_ = layout().createChild(WS_HSCROLL | WS_CLIPCHILDREN, kBandAreaClass, L"", a.x, a.y,
                                   a.width, a.height, 0);
      parent = area_;
      offsetX = a.x;
      offsetY = a.y;
    }
    int right = 0;
    for (const ZEF_BandBox& b : form_.bands) {
      HWND box = layout().createChild(
          BS_AUTOCHECKBOX | BS_LEFT, L"button", ZEF_Win32_wide(b.label).c_str(), b.x - offsetX,
          b.y - offsetY, kZEF_SettingsBandWidth, kZEF_SettingsBandHeight, b.id, parent);
      const int width = fitter_.fit(box, layout(), kZEF_SettingsBandWidth, kZEF_SettingsBandRoom,
                                    kZEF_SettingsBandSmallestPixels);
      layout().move(box, b.x - offsetX, b.y - offsetY, width, kZEF_SettingsBandHeight);
      SendMessageW(box, BM_SETCHECK, b.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      bands_.push_back(box);
      right = std::max(right, b.x - offsetX + kZEF_SettingsBandRoom);
    }
    if (area_ != nullptr) {
      RECT client;
      GetClientRect(area_, &client);
      SCROLLINFO info = {};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      info.nMin = 0;
      info.nMax = layout().scale(right + 10) - 1;
      info.nPage = static_cast<UINT>(client.right);
      info.nPos = 0;
      SetScrollInfo(area_, SB_HORZ, &info, TRUE);
    }
    // After the last entry, also when there is none.
    ShowWindow(GetDlgItem(window(), 700), SW_HIDE);
  }

  ZEF_SettingsChoice& choice_;
  ZEF_SettingsForm form_;
  ZEF_LabelFit fitter_;
  HWND zone_ = nullptr;
  HWND area_ = nullptr;
  std::vector<HWND> bands_;
};

}  // namespace

bool ZEF_Win32Dialogs_registerSettings() {
  WNDCLASSW area = {};
  area.lpfnWndProc = bandAreaProc;
  area.hInstance = GetModuleHandleW(nullptr);
  area.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
  area.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  area.lpszClassName = kBandAreaClass;
  WNDCLASSW existing = {};
  if (!GetClassInfoW(area.hInstance, kBandAreaClass, &existing) && RegisterClassW(&area) == 0) {
    return false;
  }
  return ZEF_Window_registerClass(ZEF_DialogWindow::proc, kZEF_SettingsClass) == 1;
}

int ZEF_Win32Dialogs_runSettings(HWND owner, ZEF_SettingsChoice& choice, ZEF_ModalSet* modals) {
  SettingsDialog dialog(choice);
  return dialog.run(owner, modals);
}
