// The Win32 main window in this process: the window of a build without an
// index URL, the program's font on every control, the note's colours, the
// menu's items in the system menu (the verify item toggling the
// controller's choice), and a package dropped onto the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "support/desktop_app.h"
#include "support/temp_dir.h"
#include "win32/main_window_view.h"
#include "win32/ui_font.h"

namespace {

using namespace win32test;

TEST(Win32MainWindow, WithoutAnIndexUrlTheWindowHasNoOnlineRows) {
  DesktopApp desktop(false);
  ASSERT_TRUE(desktop.start());
  const RECT outer = windowRect(desktop.window());
  EXPECT_EQ(outer.right - outer.left, 700);
  EXPECT_EQ(outer.bottom - outer.top, 270);
  EXPECT_EQ(desktop.control(ZEF_ID_ONLINE_VERSION), nullptr);
  int frames = 0;
  for (HWND c = GetWindow(desktop.window(), GW_CHILD); c != nullptr;
       c = GetWindow(c, GW_HWNDNEXT)) {
    if (textOf(c) == L"Update the Net") ADD_FAILURE() << "the online frame is there";
    // The low four style bits hold the button type as one number, so they are masked and compared
    // whole. A plain AND with BS_GROUPBOX (7) would also match a checkbox (2).
    if ((GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) ++frames;
  }
  EXPECT_EQ(frames, 2);  // "Update the File" and "Progress"
  const RECT path = rectInParent(desktop.control(ZEF_ID_PACKAGE_PATH));
  EXPECT_EQ(path.top, 5 + 25);
  const RECT update = rectInParent(desktop.control(ZEF_ID_UPDATE));
  // With the online rows, the DPI test starts from a top of 245; here it is 175, so the controls
  // below the missing frame move up by 70.
  EXPECT_EQ(update.top, 5 + 170);
  EXPECT_EQ(desktop.title(), L"tarnlo(V2.0.15)   No hardware connected!");
  // No simulated device was added, so the command controls must stay disabled; the streamed id
  // tells which one failed.
  for (int id : kZEF_CommandControls) EXPECT_FALSE(IsWindowEnabled(desktop.control(id))) << id;
  screenshot(desktop.window(), "win32-main-window-offline");
}

TEST(Win32MainWindow, EveryControlHasTheProgramsFontAndTheNoteIsRed) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  const std::wstring face = ZEF_UiFont_face();
  for (HWND c = GetWindow(desktop.window(), GW_CHILD); c != nullptr;
       c = GetWindow(c, GW_HWNDNEXT)) {
    // WM_GETFONT returns null while a control still uses the system font, so a control that was
    // never given a font stops the test here.
    auto font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << narrow(textOf(c));
    LOGFONTW lf = {};
    ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_EQ(std::wstring(lf.lfFaceName), face);
  }
  // The same font can be listed under its English or its Chinese name. The fixed height is
  // expected only where it is installed; the face check above holds with any font.
  if (ZEF_UiFont_installed(L"Microsoft YaHei") || ZEF_UiFont_installed(L"微软雅黑")) {
    LOGFONTW lf = {};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(desktop.control(ZEF_ID_UPDATE), WM_GETFONT, 0, 0)),
        sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, 18);
  }

  // The note: red on a transparent background, the button face's brush.
  HDC dc = CreateCompatibleDC(nullptr);
  // Sends the message a static control sends its parent before painting. The memory DC records the
  // colours the handler sets, and the result is the brush, so nothing has to be painted.
  const LRESULT brush =
      SendMessageW(desktop.window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(desktop.control(ZEF_ID_NOTE)));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // Other statics keep the defaults.
  SetTextColor(dc, RGB(1, 2, 3));
  // The same DC is used again and still held the note's red; without the colour set just before, a
  // handler that leaves it alone would fail the check below.
  SendMessageW(desktop.window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(desktop.control(ZEF_ID_PACKAGE_PATH)));
  EXPECT_NE(GetTextColor(dc), RGB(255, 0, 0));
  DeleteDC(dc);
}

TEST(Win32MainWindow, TheSystemMenuHoldsTheBrandCodeAndTheVerifyItem) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  // FALSE returns the window's own copy of the menu; TRUE would reset it to the default and drop
  // the added items.
  HMENU menu = GetSystemMenu(desktop.window(), FALSE);
  ASSERT_NE(menu, nullptr);
  wchar_t text[64] = {};
  ASSERT_GT(GetMenuStringW(menu, kZEF_SystemMenuFirst, text, 64, MF_BYCOMMAND), 0);
  EXPECT_STREQ(text, L"TOLV");
  const UINT verifyId = kZEF_SystemMenuFirst + kZEF_SystemMenuStep;
  ASSERT_GT(GetMenuStringW(menu, verifyId, text, 64, MF_BYCOMMAND), 0);
  EXPECT_STREQ(text, L"Verify after writing");
  const bool at = desktop.app().mainWindow().verifyAfterWriting();
  // GetMenuState returns all bits set for a missing item, which would read as checked; the text
  // check above has already shown that the item exists.
  EXPECT_EQ((GetMenuState(menu, verifyId, MF_BYCOMMAND) & MF_CHECKED) != 0, at);

  // The starting state is read, not assumed, so the test holds with either default. SendMessageW
  // returns after the handler has run, so the result can be checked at once.
  SendMessageW(desktop.window(), WM_SYSCOMMAND, verifyId, 0);
  EXPECT_EQ(desktop.app().mainWindow().verifyAfterWriting(), !at);
  EXPECT_EQ((GetMenuState(menu, verifyId, MF_BYCOMMAND) & MF_CHECKED) != 0, !at);
  // The brand code's item does nothing.
  SendMessageW(desktop.window(), WM_SYSCOMMAND, kZEF_SystemMenuFirst, 0);
  EXPECT_EQ(desktop.app().mainWindow().verifyAfterWriting(), !at);
  EXPECT_TRUE(IsWindow(desktop.window()));
}

// Moved to a monitor of 144 DPI, the window takes the size the system
// suggests and its controls and font grow by half.
TEST(Win32MainWindow, AnotherMonitorsDpiScalesTheControlsAndTheFont) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  LOGFONTW before = {};
  GetObjectW(
      reinterpret_cast<HFONT>(SendMessageW(desktop.control(ZEF_ID_UPDATE), WM_GETFONT, 0, 0)),
      sizeof before, &before);
  const RECT outer = windowRect(desktop.window());
  // The scale is 144 / 96 = 1.5, so the width is 700 x 1.5 = 1050. The message carries a pointer
  // to this local rectangle, so it must be sent, not posted.
  RECT suggested = {outer.left, outer.top, outer.left + 1050, outer.top + 510};
  SendMessageW(desktop.window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  const RECT now = windowRect(desktop.window());
  EXPECT_EQ(now.right - now.left, 1050);
  EXPECT_EQ(now.bottom - now.top, 510);
  const RECT update = rectInParent(desktop.control(ZEF_ID_UPDATE));
  // At 96 DPI these are 250 from the left, 200 wide and 50 high.
  EXPECT_EQ(update.left, 375);
  EXPECT_EQ(update.top, 368);  // 245 x 1.5, rounded
  EXPECT_EQ(update.right - update.left, 300);
  EXPECT_EQ(update.bottom - update.top, 75);
  LOGFONTW after = {};
  GetObjectW(
      reinterpret_cast<HFONT>(SendMessageW(desktop.control(ZEF_ID_UPDATE), WM_GETFONT, 0, 0)),
      sizeof after, &after);
  // lfHeight is negative when it gives the character height and positive for the cell height, so
  // only the sizes are compared.
  EXPECT_GT(std::abs(after.lfHeight), std::abs(before.lfHeight));
}

// A drop of one file, as the shell hands it to the window.
HGLOBAL dropOf(const std::wstring& file) {
  // The list of paths ends with an empty string, hence two extra characters: one ends the path,
  // one the list. A path of 8 characters takes 20 + (8 + 2) x 2 = 40 bytes.
  const std::size_t bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
  // GHND zeroes the block, which supplies both terminators, as only the path's characters are
  // copied.
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // An offset in bytes from the start of the structure, not a pointer.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), file.c_str(),
              file.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // The block is not freed by the tests: by the shell's convention the window that receives
  // WM_DROPFILES releases it.
  return memory;
}

TEST(Win32MainWindow, APackageDroppedOntoTheWindowIsChosenAndAnotherFileIsNot) {
  testsupport::TempDir dir;
  const auto package = dir.put("drop.KPX", "x");
  const auto other = dir.put("notes.txt", "x");
  DesktopApp desktop;
  desktop.addHid("sim-hid:one");
  ASSERT_TRUE(desktop.start());
  // The drop has to wait until the simulated device has enabled the controls; waitFor pumps this
  // thread's messages, which the window needs to get there.
  ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(desktop.control(ZEF_ID_OPEN)) != FALSE; }));
  SendMessageW(desktop.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(other.wstring())),
               0);
  // The unsuitable file goes first, while the field is still empty, so that a wrongly accepted one
  // shows. Both files hold the same single character, so only their names differ.
  EXPECT_TRUE(textOf(desktop.control(ZEF_ID_PACKAGE_PATH)).empty());
  SendMessageW(desktop.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(package.wstring())),
               0);
  EXPECT_EQ(textOf(desktop.control(ZEF_ID_PACKAGE_PATH)), package.wstring());
  EXPECT_TRUE(IsWindowEnabled(desktop.control(ZEF_ID_UPDATE)));
}

}  // namespace
