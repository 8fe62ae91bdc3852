#include "win32/main_window_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/window_controls.h"
#include "win32/window_layer.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
// The file chooser's path buffer, in units.
constexpr DWORD kPathUnits = 260;

const wchar_t* classOf(ZEF_ControlKind kind) {
  switch (kind) {
    case ZEF_ControlKind::edit:
    case ZEF_ControlKind::centredEdit:
      return L"edit";
    case ZEF_ControlKind::bar:
      return PROGRESS_CLASSW;
    case ZEF_ControlKind::note:
      return L"static";
    default:
      return L"button";
  }
}

DWORD styleOf(ZEF_ControlKind kind) {
  switch (kind) {
    case ZEF_ControlKind::frame:
      return BS_GROUPBOX;
    case ZEF_ControlKind::edit:
      return ES_READONLY | WS_BORDER;
    case ZEF_ControlKind::centredEdit:
      return ES_CENTER | ES_READONLY | WS_BORDER;
    case ZEF_ControlKind::button:
      return WS_BORDER;
    case ZEF_ControlKind::flatButton:
      return WS_BORDER | BS_FLAT;
    case ZEF_ControlKind::bar:
      return PBS_SMOOTH;
    case ZEF_ControlKind::note:
      return SS_CENTER;
    case ZEF_ControlKind::checkBox:
      return BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT;
  }
  return 0;
}

}  // namespace

ZEF_Win32MainWindow::ZEF_Win32MainWindow(ZEF_MainWindow& controller, ZEF_Win32WindowLayer& layer)
    : controller_(controller), layer_(layer) {}

ZEF_Win32MainWindow::~ZEF_Win32MainWindow() {
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
}

bool ZEF_Win32MainWindow::registerClass() {
  return ZEF_Window_registerClass(proc, kZEF_MainWindowClass) == 1;
}

HWND ZEF_Win32MainWindow::create() {
  // An empty title: the status refresh writes it.
  return ZEF_Window_createCentered(nullptr, kZEF_MainWindowWidth, controller_.height(),
                                   kZEF_MainWindowClass, L"", this);
}

LRESULT CALLBACK ZEF_Win32MainWindow::proc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* view = static_cast<ZEF_Win32MainWindow*>(create->lpCreateParams);
    view->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  auto* view = reinterpret_cast<ZEF_Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return view->handle(message, wParam, lParam);
}

LRESULT ZEF_Win32MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      layer_.attach(window_);
      build();
      return 0;
    case WM_COMMAND:
      // The control's id alone; the notification is not looked at.
      switch (LOWORD(wParam)) {
        case ZEF_ID_OPEN:
          chooseFile();
          break;
        case ZEF_ID_UPDATE:
          controller_.onUpdate();
          break;
        case ZEF_ID_SETTING:
          controller_.onSetting();
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSCOMMAND:
      if (onMenuCommand(static_cast<UINT>(wParam & 0xFFF0))) return 0;
      break;
    case WM_INITMENUPOPUP:
      if (HIWORD(lParam) != 0) updateMenu();
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == note_ && note_ != nullptr) {
        auto* dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kRed);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_TIMER:
      layer_.onTimer(wParam);
      return 0;
    case kZEF_MsgRunCalls:
      layer_.runCalls();
      return 0;
    case ZEF_MSG_REFRESH:
      layer_.onRefreshMessage();
      return 0;
    case ZEF_MSG_RECHECK:
      layer_.onRecheckMessage();
      return 0;
    case WM_DROPFILES:
      onDrop(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_DPICHANGED:
      layout_.dpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      if (controller_.requestClose()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      layer_.attach(nullptr);
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void ZEF_Win32MainWindow::build() {
  INITCOMMONCONTROLSEX common = {sizeof(common), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&common);
  addMenuItems();
  layout_.attach(window_);
  const bool online = controller_.hasIndexUrl();
  const int top = controller_.top();
  for (const ZEF_ControlSpec& c : kZEF_MainWindowControls) {
    if (!ZEF_ControlSpec_present(c, online)) continue;
    HWND control = layout_.createChild(styleOf(c.kind), classOf(c.kind),
                                       ZEF_Win32_wide(std::string_view(c.text)).c_str(), c.x,
                                       ZEF_ControlSpec_y(c, top), c.width, c.height, c.id);
    if (c.id == ZEF_ID_NOTE) note_ = control;
  }
  SendMessageW(GetDlgItem(window_, ZEF_ID_ONLY_GPS), BM_SETCHECK, BST_UNCHECKED, 0);
  DragAcceptFiles(window_, TRUE);
}

void ZEF_Win32MainWindow::addMenuItems() {
  HMENU menu = GetSystemMenu(window_, FALSE);
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  UINT id = kZEF_SystemMenuFirst;
  for (const ZEF_MenuItem& item : controller_.menuItems()) {
    const UINT flags = MF_STRING | (item.checkable && item.checked ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuW(menu, flags, id, ZEF_Win32_wide(item.text).c_str());
    menuIds_.push_back(item.id);
    id += kZEF_SystemMenuStep;
  }
}

void ZEF_Win32MainWindow::updateMenu() {
  HMENU menu = GetSystemMenu(window_, FALSE);
  if (menu == nullptr) return;
  UINT id = kZEF_SystemMenuFirst;
  for (const ZEF_MenuItem& item : controller_.menuItems()) {
    if (item.checkable) {
      CheckMenuItem(menu, id, MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED));
    }
    id += kZEF_SystemMenuStep;
  }
}

bool ZEF_Win32MainWindow::onMenuCommand(UINT id) {
  if (id < kZEF_SystemMenuFirst) return false;
  const UINT index = (id - kZEF_SystemMenuFirst) / kZEF_SystemMenuStep;
  if ((id - kZEF_SystemMenuFirst) % kZEF_SystemMenuStep != 0 || index >= menuIds_.size()) {
    return false;
  }
  const std::vector<ZEF_MenuItem> items = controller_.menuItems();
  if (index >= items.size()) return false;
  const ZEF_MenuItem& item = items[index];
  controller_.onMenuItem(item.id, item.checkable ? !item.checked : false);
  updateMenu();
  return true;
}

void ZEF_Win32MainWindow::chooseFile() {
  wchar_t path[kPathUnits] = {};
  static constexpr wchar_t kFilters[] = L"kpx file\0*.kpx\0All file\0*.*\0";
  OPENFILENAMEW chooser = {};
  chooser.lStructSize = sizeof(chooser);
  chooser.hwndOwner = window_;
  chooser.lpstrFilter = kFilters;
  chooser.nFilterIndex = 1;
  chooser.lpstrFile = path;
  chooser.nMaxFile = kPathUnits;
  chooser.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&chooser)) return;
  controller_.onFileChosen(ZEF_Win32_u16(path));
}

void ZEF_Win32MainWindow::onDrop(HDROP drop) {
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring file(length + 1, L'\0');
    DragQueryFileW(drop, 0, file.data(), length + 1);
    file.resize(length);
    controller_.onFileDropped(std::filesystem::path(file));
  }
  DragFinish(drop);
}
