// The data and sound dialog's window, class "Country": the country list and
// the sound list (checked list boxes) with their headings, OK, and the room
// line, placed and sized by the form (dialogs/choice_form.h); the window
// keeps its horizontal centre as it takes its width. The lists show the
// form's ticks: a click the form undoes (past the room) or moves (one sound
// ticked) is put back into the list.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "dialogs/checked_list.h"
#include "dialogs/choice_form.h"
#include "win32/checked_list_box.h"
#include "win32/dialog_window.h"
#include "win32/dialogs.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

std::uint32_t withTick(std::uint32_t data, bool tick) {
  return (tick ? kZEF_CheckTicked : 0u) | (data & kZEF_CheckInactiveMask);
}

class ChoiceDialog final : public ZEF_DialogWindow {
 public:
  explicit ChoiceDialog(ZEF_DataChoice& choice) : choice_(choice), form_(choice) {}

  int run(HWND owner, ZEF_ModalSet* modals) {
    return ZEF_DialogWindow::run(owner, kZEF_ChoiceClass,
                                 ZEF_Win32_wide(std::string_view(kZEF_ChoiceTitle)),
                                 kZEF_ChoiceStartWidth, kZEF_ChoiceHeight, modals);
  }

 protected:
  void onCreate() override {
    RECT opened;
    GetWindowRect(window(), &opened);
    const ZEF_ChoiceLayout& l = form_.layout();
    if (l.countries) {
      countries_ = list(kZEF_ChoiceCountryHeadingId, kZEF_ChoiceCountryHeading,
                        kZEF_ChoiceCountryListId, l.countryX, form_.countryTexts());
    }
    if (l.sounds) {
      sounds_ = list(kZEF_ChoiceSoundHeadingId, kZEF_ChoiceSoundHeading, kZEF_ChoiceSoundListId,
                     l.soundX, form_.soundTexts());
      // The first sound selected and ticked.
      SendMessageW(sounds_, LB_SETSEL, TRUE, 0);
      SendMessageW(sounds_, LB_SETCARETINDEX, 0, FALSE);
      syncing_ = true;
      ZEF_CheckedListBox_setData(sounds_, 0,
                                 ZEF_CheckedListBox_data(sounds_, 0) + kZEF_CheckTicked);
      syncing_ = false;
    }
    layout().createChild(WS_BORDER, L"button",
                         ZEF_Win32_wide(std::string_view(kZEF_ChoiceOkText)).c_str(), l.okX,
                         kZEF_ChoiceOkY, kZEF_ChoiceOkWidth, kZEF_ChoiceOkHeight, kZEF_ChoiceOkId);
    if (form_.hasRoom()) {
      info_ = layout().createChild(SS_CENTER, L"static", L"", 10, kZEF_ChoiceInfoY, l.width - 20,
                                   kZEF_ChoiceInfoHeight, kZEF_ChoiceInfoId);
      showInfo();
    }
    // The width its lists need, about the same centre.
    const int width = layout().scale(l.width);
    const int x = ZEF_ChoiceDialog_moveX(opened.left, opened.right, width);
    int height = opened.bottom - opened.top;
    if (info_ != nullptr) {
      // The room line stands below OK: the window's inside grows to the
      // dialog's height, so that the line is not cut by the title bar's share.
      RECT inside = {0, 0, width, layout().scale(kZEF_ChoiceHeight)};
      AdjustWindowRectExForDpi(&inside, static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)),
                               FALSE, 0, layout().dpi());
      height = std::max(height, static_cast<int>(inside.bottom - inside.top));
    }
    MoveWindow(window(), x, opened.top, width, height, TRUE);
  }

  void onCommand(int id, int code, HWND) override {
    if (id == kZEF_ChoiceOkId) {
      onOk();
      return;
    }
    if (code != kZEF_CheckChanged || syncing_) return;
    if (id == kZEF_ChoiceCountryListId && countries_ != nullptr) onCountry();
    if (id == kZEF_ChoiceSoundListId && sounds_ != nullptr) onSound();
  }

  HBRUSH onColorStatic(HDC dc, HWND control) override {
    if (control == nullptr || control != info_) return nullptr;
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    return GetSysColorBrush(COLOR_BTNFACE);
  }

 private:
  // A heading and its list at x.
  HWND list(int headingId, const char* heading, int listId, int x,
            const std::vector<std::string>& texts) {
    layout().createChild(SS_CENTER, L"static", ZEF_Win32_wide(std::string_view(heading)).c_str(), x,
                         kZEF_ChoiceHeadingY, kZEF_ChoiceListWidth, kZEF_ChoiceHeadingHeight,
                         headingId);
    HWND box = ZEF_CheckedListBox_create(window(), listId, x, layout().dpi());
    if (box == nullptr) return nullptr;
    layout().keep(box, x, kZEF_CheckedListY, kZEF_CheckedListWidth, kZEF_CheckedListHeight, true);
    for (const std::string& text : texts) ZEF_CheckedListBox_add(box, ZEF_Win32_wide(text));
    return box;
  }

  // The row whose tick the list changed: the one that differs from the form's.
  static int changedRow(HWND list, const std::vector<bool>& ticks) {
    const int count = ZEF_CheckedListBox_count(list);
    for (int i = 0; i < count && i < static_cast<int>(ticks.size()); ++i) {
      if (ZEF_CheckedListBox_ticked(list, i) != ticks[static_cast<std::size_t>(i)]) return i;
    }
    return -1;
  }

  void onCountry() {
    const int row = changedRow(countries_, form_.countryTicks());
    if (row < 0) return;
    const bool ticked = ZEF_CheckedListBox_ticked(countries_, row);
    if (!form_.countryClick(static_cast<std::size_t>(row), ticked)) {
      syncing_ = true;
      ZEF_CheckedListBox_setData(countries_, row,
                                 withTick(ZEF_CheckedListBox_data(countries_, row), !ticked));
      syncing_ = false;
      repaint(countries_);
      (void)showBox(kZEF_ChoiceTooMuch, kZEF_ChoiceTitle, ZEF_MB_ERROR);
      return;
    }
    showInfo();
  }

  void onSound() {
    const int row = changedRow(sounds_, form_.soundTicks());
    if (row < 0) return;
    form_.soundClick(static_cast<std::size_t>(row), ZEF_CheckedListBox_ticked(sounds_, row));
    // The list shows what the form keeps: exactly one sound ticked.
    syncing_ = true;
    const std::vector<bool>& ticks = form_.soundTicks();
    for (int i = 0; i < ZEF_CheckedListBox_count(sounds_) && i < static_cast<int>(ticks.size());
         ++i) {
      const bool wanted = ticks[static_cast<std::size_t>(i)];
      if (ZEF_CheckedListBox_ticked(sounds_, i) != wanted) {
        ZEF_CheckedListBox_setData(sounds_, i,
                                   withTick(ZEF_CheckedListBox_data(sounds_, i), wanted));
      }
    }
    syncing_ = false;
    repaint(sounds_);
  }

  void onOk() {
    switch (form_.confirm(choice_)) {
      case ZEF_ChoiceForm::Ok::done:
        end(kZEF_DialogConfirmed);
        return;
      case ZEF_ChoiceForm::Ok::noCountry:
        (void)showBox(kZEF_ChoiceNoCountry, kZEF_ChoiceTitle, ZEF_MB_PLAIN);
        return;
      case ZEF_ChoiceForm::Ok::noSound:
        (void)showBox(kZEF_ChoiceNoSound, kZEF_ChoiceTitle, ZEF_MB_PLAIN);
        return;
    }
  }

  static void repaint(HWND list) {
    if (HWND inner = GetDlgItem(list, kZEF_CheckedListInnerId))
      InvalidateRect(inner, nullptr, TRUE);
  }

  void showInfo() {
    if (info_ != nullptr) SetWindowTextW(info_, ZEF_Win32_wide(form_.infoText()).c_str());
  }

  ZEF_DataChoice& choice_;
  ZEF_ChoiceForm form_;
  HWND countries_ = nullptr;
  HWND sounds_ = nullptr;
  HWND info_ = nullptr;
  bool syncing_ = false;  // the dialog itself is setting the lists' ticks
};

}  // namespace

bool ZEF_Win32Dialogs_registerChoice() {
  return ZEF_Window_registerClass(ZEF_DialogWindow::proc, kZEF_ChoiceClass) == 1;
}

int ZEF_Win32Dialogs_runData(HWND owner, ZEF_DataChoice& choice, ZEF_ModalSet* modals) {
  ChoiceDialog dialog(choice);
  return dialog.run(owner, modals);
}
