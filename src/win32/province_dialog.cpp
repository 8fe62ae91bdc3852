// The Province dialog's window, class "Province": the map stretched over the
// whole client area with StretchDIBits from the image's bitmap (the menu
// colour while there is no map), the 34 region boxes of the form
// (dialogs/province_form.h) on it, the red information line, Clear and OK.
// The map is taken from the program's map object at every erase, so a
// download that lands while the dialog is open shows at the next one.
#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/province_map.h"
#include "dialogs/province_form.h"
#include "image/image.h"
#include "win32/dialog_window.h"
#include "win32/dialogs.h"
#include "win32/label_fit.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

class ProvinceDialog final : public ZEF_DialogWindow {
 public:
  explicit ProvinceDialog(ZEF_ProvinceChoice& choice) : choice_(choice), form_(choice) {}

  int run(HWND owner, ZEF_ModalSet* modals) {
    return ZEF_DialogWindow::run(owner, kZEF_ProvinceClass,
                                 ZEF_Win32_wide(std::string_view(kZEF_ProvinceTitle)),
                                 kZEF_ProvinceWidth, kZEF_ProvinceHeight, modals);
  }

 protected:
  void onCreate() override {
    // A label may take the room up to the inside's right edge.
    RECT inside;
    GetClientRect(window(), &inside);
    const int insideWidth =
        MulDiv(inside.right, USER_DEFAULT_SCREEN_DPI, static_cast<int>(layout().dpi()));
    for (const ZEF_ProvinceBox& b : ZEF_ProvinceDialog_boxes()) {
      const std::string label =
          ZEF_ProvinceDialog_label(b.region, choice_.sizes[static_cast<std::size_t>(b.region)]);
      HWND box =
          layout().createChild(BS_AUTOCHECKBOX | BS_LEFT, L"button", ZEF_Win32_wide(label).c_str(),
                               b.x, b.y, kZEF_ProvinceBoxWidth, kZEF_ProvinceBoxHeight, b.id);
      int wanted = 0;
      int width = fitter_.fit(box, layout(), kZEF_ProvinceBoxWidth, insideWidth - b.x,
                              kZEF_ProvinceLabelSmallestPixels, kZEF_ProvinceLabelPixels, &wanted);
      // A box at the right edge whose label does not fit even at the smallest
      // size moves left as far as it needs, rather than showing a cut label.
      int x = b.x;
      if (wanted > insideWidth - b.x) {
        width = std::min(wanted, insideWidth);
        x = insideWidth - width;
      }
      layout().move(box, x, b.y, width, kZEF_ProvinceBoxHeight);
      SendMessageW(box, BM_SETCHECK, form_.ticked(b.region) ? BST_CHECKED : BST_UNCHECKED, 0);
      boxes_[static_cast<std::size_t>(b.region)] = box;
    }
    const ZEF_ProvinceControl& i = kZEF_ProvinceInfoShown;
    info_ = layout().createChild(SS_LEFT, L"static", L"", i.x, i.y, i.width, i.height, i.id);
    for (const ZEF_ProvinceControl* c : {&kZEF_ProvinceClear, &kZEF_ProvinceOk}) {
      layout().createChild(WS_BORDER, L"button", ZEF_Win32_wide(std::string_view(c->text)).c_str(),
                           c->x, c->y, c->width, c->height, c->id);
    }
    showInfo();
  }

  void onCommand(int id, int code, HWND) override {
    if (id == kZEF_ProvinceClear.id) {
      form_.clear();
      for (HWND box : boxes_) SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
      showInfo();
      return;
    }
    if (id == kZEF_ProvinceOk.id) {
      if (form_.confirm(choice_)) {
        end(kZEF_DialogConfirmed);
        return;
      }
      (void)showBox(kZEF_ProvinceNoneChosen, kZEF_ProvinceTitle, ZEF_MB_PLAIN);
      return;
    }
    const int region = id - kZEF_ProvinceBoxIdBase;
    if (code != BN_CLICKED || region < 0 || region >= static_cast<int>(kZEF_RegionCount)) return;
    HWND box = boxes_[static_cast<std::size_t>(region)];
    const bool checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!form_.click(region, checked)) {
      SendMessageW(box, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
      (void)showBox(kZEF_ProvinceTooMuch, kZEF_ProvinceTitle, ZEF_MB_ERROR);
      return;
    }
    showInfo();
  }

  bool onEraseBackground(HDC dc) override {
    RECT client;
    GetClientRect(window(), &client);
    const std::shared_ptr<const ZEF_Image> map =
        choice_.map != nullptr ? choice_.map->current() : nullptr;
    if (!map || map->dib.empty() || map->pixels == nullptr) {
      // Without a map the class's own colour: an unpainted window shows
      // whatever was on the screen before.
      FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
      return true;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, client.right - client.left + 1, client.bottom - client.top + 1, 0, 0,
                  ZEF_Image_width(map.get()), ZEF_Image_height(map.get()), map->pixels,
                  reinterpret_cast<const BITMAPINFO*>(map->dib.data()), DIB_RGB_COLORS, SRCCOPY);
    return true;
  }

  HBRUSH onColorStatic(HDC dc, HWND control) override {
    if (control != info_) return nullptr;
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    return GetSysColorBrush(COLOR_BTNFACE);
  }

 private:
  void showInfo() { SetWindowTextW(info_, ZEF_Win32_wide(form_.infoText()).c_str()); }

  ZEF_ProvinceChoice& choice_;
  ZEF_ProvinceForm form_;
  ZEF_LabelFit fitter_;
  std::array<HWND, kZEF_RegionCount> boxes_{};
  HWND info_ = nullptr;
};

}  // namespace

bool ZEF_Win32Dialogs_registerProvince() {
  return ZEF_Window_registerClass(ZEF_DialogWindow::proc, kZEF_ProvinceClass) == 1;
}

int ZEF_Win32Dialogs_runProvince(HWND owner, ZEF_ProvinceChoice& choice, ZEF_ModalSet* modals) {
  ProvinceDialog dialog(choice);
  return dialog.run(owner, modals);
}
