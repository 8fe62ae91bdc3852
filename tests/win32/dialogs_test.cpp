// The three dialogs as Win32 windows, each run on a worker thread as the
// tasks run them, and answered from here as a user would: their size and
// controls, the rules of their clicks (taken from the forms), their boxes,
// and what OK or the close box hands back. The Province dialog's map is
// drawn stretched from the image's bitmap into the erased background.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <future>

#include "app/province_map.h"
#include "dialogs/checked_list.h"
#include "support/band_example.h"
#include "support/temp_dir.h"
#include "support/win32_driver.h"
#include "win32/checked_list_box.h"
#include "win32/dialogs.h"
#include "win32/modal_set.h"
#include "zef_common/bytes.h"

namespace {

using namespace win32test;

// The width of a control's text in the font it was given.
int labelWidth(HWND control) {
  const std::wstring text = textOf(control);
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

template <class T>
bool ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// The owner the dialogs disable while they run; its thread is the test's.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ZEF_Win32Dialogs_register());
    WNDCLASSW c = {};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"TarnloDialogOwner";
    RegisterClassW(&c);
    owner = CreateWindowExW(0, L"TarnloDialogOwner", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 700,
                            340, nullptr, nullptr, c.hInstance, nullptr);
  }
  void TearDown() override { DestroyWindow(owner); }

  // The dialog of that class once its control `lastId` exists.
  HWND dialog(const wchar_t* className, int lastId) {
    return waitForWindow(GetCurrentProcessId(), className, nullptr, owner, lastId);
  }
  template <class T>
  T answered(std::future<T>& result) {
    EXPECT_TRUE(waitFor([&] { return ready(result); }));
    return ready(result) ? result.get() : T{};
  }
  static std::wstring boxOnce(const wchar_t* caption) {
    HWND box = waitForBox(GetCurrentProcessId(), caption);
    if (box == nullptr) return L"(no box)";
    const std::wstring text = boxText(box);
    press(box, IDOK);
    waitFor([&] { return !IsWindow(box); });
    return text;
  }
  static bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  HWND owner = nullptr;
  ZEF_ModalSet modals;
};

ZEF_SettingsChoice bandExample() {
  ZEF_SettingsChoice c;
  c.version = 5;
  c.modelText = "RQ17";
  c.bootNumber = 1046;
  testsupport::putExampleBands(c.block);
  c.block[24] = 0b101001;
  c.block[17] = 0x80;
  c.block[18] = 0x08;
  return c;
}

TEST_F(DialogTest, SettingsShowsTheBandsAndTheZoneAndStoresThemOnOk) {
  ZEF_SettingsChoice choice = bandExample();
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runSettings(owner, choice, &modals); });
  HWND d = dialog(kZEF_SettingsClass, 800);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(textOf(d), L"Setting   RQ17   Boot:1046");
  // The owner goes off once the dialog stands, a moment after its controls.
  EXPECT_TRUE(waitFor([&] { return !IsWindowEnabled(owner); }));
  screenshot(d, "win32-dialog-settings-bands");
  const RECT outer = windowRect(d);
  EXPECT_EQ(outer.right - outer.left, 650);
  EXPECT_EQ(outer.bottom - outer.top, 390);
  // The example: X1..X3 with frequencies, K, Ka1 and Ka2 (support/band_example.h).
  EXPECT_EQ(textOf(GetDlgItem(d, 100)), L"X1 Band10.475~10.575");
  EXPECT_EQ(textOf(GetDlgItem(d, 103)), L"K Band");
  const RECT ka2 = rectInParent(GetDlgItem(d, 105));
  EXPECT_EQ(ka2.left, 20);
  EXPECT_EQ(ka2.top, 15 + 35 * 5);
  for (int id : {100, 103, 105}) EXPECT_TRUE(checked(GetDlgItem(d, id))) << id;
  for (int id : {101, 102, 104}) EXPECT_FALSE(checked(GetDlgItem(d, id))) << id;
  HWND zone = GetDlgItem(d, 704);
  EXPECT_EQ(SendMessageW(zone, CB_GETCOUNT, 0, 0), 24);
  EXPECT_EQ(SendMessageW(zone, CB_GETCURSEL, 0, 0), 20);  // zone 8
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 703)));
  EXPECT_EQ(textOf(GetDlgItem(d, 703)), L"Time Zone-12~11");
  for (int id = 700; id <= 716; ++id) {
    if (id != 703 && id != 704) {
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, id))) << id;
    }
  }

  press(GetDlgItem(d, 100));
  press(GetDlgItem(d, 101));
  ASSERT_TRUE(waitFor([&] { return checked(GetDlgItem(d, 101)); }));
  SendMessageW(zone, CB_SETCURSEL, 12 - 3, 0);  // -3
  press(d, 800);
  EXPECT_EQ(answered(result), kZEF_DialogConfirmed);
  EXPECT_EQ(choice.block[24], 0b101010);
  EXPECT_EQ(choice.block[18] & 0x1F, (-3) & 0x1F);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, SettingsCloseBoxChangesNothingAndBandsPastTwoColumnsScroll) {
  ZEF_SettingsChoice choice = bandExample();
  choice.block[19] = 4;
  choice.block[20] = 3;
  choice.block[21] = 4;
  choice.block[22] = 6;
  choice.block[23] = 1;
  choice.block[44] = 2;
  choice.block[40] = 3;
  const auto before = choice.block;
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runSettings(owner, choice, &modals); });
  HWND d = dialog(kZEF_SettingsClass, 800);
  ASSERT_NE(d, nullptr);
  // 23 boxes in an area that scrolls sideways, left of the time zone.
  screenshot(d, "win32-dialog-settings-many-bands");
  HWND first = FindWindowExW(d, nullptr, L"SettingBands", nullptr);
  ASSERT_NE(first, nullptr);
  const RECT area = rectInParent(first);
  EXPECT_EQ(area.left, 5);
  EXPECT_EQ(area.right - area.left, 395);
  EXPECT_NE(GetWindowLongW(first, GWL_STYLE) & WS_HSCROLL, 0);
  HWND last = GetDlgItem(first, 122);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(GetParent(last), first);
  EXPECT_EQ(rectInParent(last).left, 20 + 190 * 3 - 5);
  PostMessageW(d, WM_CLOSE, 0, 0);
  EXPECT_EQ(answered(result), kZEF_DialogClosed);
  EXPECT_EQ(choice.block, before);
}

// 30K regions but for a few, 64K of room.
ZEF_ProvinceChoice regions() {
  ZEF_ProvinceChoice c;
  c.sizes.fill(30 * 1024);
  c.sizes[4] = 40 * 1024;
  c.limit = 64 * 1024;
  c.states[0] = 1;
  return c;
}

TEST_F(DialogTest, ProvinceTicksWithinTheRoomClearAndOk) {
  ZEF_ProvinceChoice choice = regions();
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runProvince(owner, choice, &modals); });
  HWND d = dialog(kZEF_ProvinceClass, 11);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(textOf(d), L"Provinces to choose");
  const RECT outer = windowRect(d);
  EXPECT_EQ(outer.right - outer.left, 956);
  EXPECT_EQ(outer.bottom - outer.top, 790);
  HWND beijing = GetDlgItem(d, 1000);
  HWND shanghai = GetDlgItem(d, 1001);
  HWND heilongjiang = GetDlgItem(d, 1004);
  EXPECT_EQ(textOf(beijing), L"beijing 30K");
  EXPECT_EQ(rectInParent(shanghai).left, 825);
  EXPECT_EQ(rectInParent(shanghai).top, 461);
  EXPECT_TRUE(checked(beijing));
  HWND info = GetDlgItem(d, 13);
  EXPECT_NE(textOf(info).find(L"can store up to (64K) data"), std::wstring::npos);
  EXPECT_NE(textOf(info).find(L"Have checked dK (30K)."), std::wstring::npos);
  const RECT line = rectInParent(info);
  EXPECT_EQ(line.left, 12);
  EXPECT_EQ(line.top, 10);
  // Every box's label is whole, inside the dialog: heilongjiang's, at the right edge, moves
  // left of its place rather than being cut there.
  RECT inside;
  GetClientRect(d, &inside);
  for (int id = 1000; id < 1034; ++id) {
    HWND box = GetDlgItem(d, id);
    const RECT r = rectInParent(box);
    EXPECT_LE(r.right, inside.right) << id;
    EXPECT_GE(r.left, 0) << id;
    EXPECT_LE(labelWidth(box) + 13 + 6, r.right - r.left) << narrow(textOf(box));
  }
  EXPECT_LT(rectInParent(heilongjiang).left, 854);

  // 30K + 30K fits; + 40K does not: undone, with the box.
  press(shanghai);
  ASSERT_TRUE(waitFor([&] { return checked(shanghai); }));
  EXPECT_NE(textOf(info).find(L"(60K)."), std::wstring::npos);
  press(heilongjiang);
  EXPECT_EQ(boxOnce(L"Provinces to choose"), L"error");
  EXPECT_FALSE(checked(heilongjiang));
  // Clear, then OK with nothing: refused, the dialog stays.
  press(d, 10);
  ASSERT_TRUE(waitFor([&] { return !checked(beijing) && !checked(shanghai); }));
  EXPECT_NE(textOf(info).find(L"(0K)."), std::wstring::npos);
  press(d, 11);
  EXPECT_EQ(boxOnce(L"Provinces to choose"), L"Select at least one data!");
  EXPECT_FALSE(ready(result));
  press(heilongjiang);
  ASSERT_TRUE(waitFor([&] { return checked(heilongjiang); }));
  press(d, 11);
  EXPECT_EQ(answered(result), kZEF_DialogConfirmed);
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r)
    EXPECT_EQ(choice.states[r], r == 4 ? 1 : 0) << r;
}

TEST_F(DialogTest, ProvinceDrawsTheMapStretchedUnderTheBoxes) {
  // A picture of four quarters, a quarter of the window's size.
  testsupport::TempDir dir;
  const int width = 239;
  const int height = 197;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      const bool lower = y >= height / 2;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(right ? 200 : 20),
                             static_cast<std::uint8_t>(lower ? 180 : 40), 90});
    }
  }
  ASSERT_TRUE(writePng(dir / "privince_bg.png", width, height, rgb));
  ZEF_ProvinceMapConfig config;
  config.cacheFile = dir / "privince_bg.png";
  ZEF_ProvinceMap map(config);
  ASSERT_EQ(map.init(), ZEF_ProvinceMapStart::fromCache);

  ZEF_ProvinceChoice choice = regions();
  choice.map = &map;
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runProvince(owner, choice, &modals); });
  HWND d = dialog(kZEF_ProvinceClass, 11);
  ASSERT_NE(d, nullptr);
  screenshot(d, "win32-dialog-province-quarters");
  RECT client;
  GetClientRect(d, &client);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, canvas);
  EXPECT_EQ(SendMessageW(d, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  const COLORREF topLeft = GetPixel(dc, 5, 5);
  const COLORREF bottomRight = GetPixel(dc, client.right - 5, client.bottom - 5);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  EXPECT_EQ(topLeft, RGB(20, 40, 90));
  EXPECT_EQ(bottomRight, RGB(200, 180, 90));
  PostMessageW(d, WM_CLOSE, 0, 0);
  EXPECT_EQ(answered(result), kZEF_DialogClosed);
  EXPECT_EQ(choice.states[0], 1);  // the close box leaves the states
}

ZEF_DataChoice countriesAndSounds() {
  ZEF_DataChoice c;
  c.countries = {"France", "Italia", "Deutschland"};
  c.countrySizes = {30 * 1024, 20 * 1024, 40 * 1024};
  c.limit = 64 * 1024;
  c.sounds = {"Female", "male", "Male", "Robot"};
  return c;
}

TEST_F(DialogTest, DataDialogWithBothListsKeepsOneSoundAndTheCountriesWithinTheRoom) {
  ZEF_DataChoice choice = countriesAndSounds();
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runData(owner, choice, &modals); });
  HWND d = dialog(kZEF_ChoiceClass, 12);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(textOf(d), L"Data/Sound selection");
  const RECT outer = windowRect(d);
  EXPECT_EQ(outer.right - outer.left, 590);
  RECT inside;
  GetClientRect(d, &inside);
  EXPECT_EQ(inside.bottom, 450);  // room below OK for the room line
  EXPECT_EQ(rectInParent(GetDlgItem(d, 12)).left, 195);
  EXPECT_EQ(rectInParent(GetDlgItem(d, 12)).top, 380);
  HWND countries = GetDlgItem(d, 10);
  HWND sounds = GetDlgItem(d, 11);
  EXPECT_EQ(rectInParent(countries).left, 10);
  EXPECT_EQ(rectInParent(sounds).left, 300);
  EXPECT_EQ(textOf(GetDlgItem(d, 1000)), L"Date selection");
  EXPECT_EQ(textOf(GetDlgItem(d, 1001)), L"Sound selection");
  EXPECT_EQ(ZEF_CheckedListBox_count(sounds), 3);  // "male" and "Male" are one
  wchar_t text[64] = {};
  SendMessageW(countries, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"France 30K");
  HWND info = GetDlgItem(d, 13);
  EXPECT_EQ(textOf(info), L"Room for data 64K, ticked 0K.");
  screenshot(d, "win32-dialog-data-sound");
  // The first sound starts selected and ticked.
  EXPECT_TRUE(ZEF_CheckedListBox_ticked(sounds, 0));
  EXPECT_GT(SendMessageW(sounds, LB_GETSEL, 0, 0), 0);

  // A tick on another sound moves the tick there; the ticked one pressed
  // again stays ticked.
  HWND soundList = GetDlgItem(sounds, kZEF_CheckedListInnerId);
  const auto tick = [](HWND list, int item) {
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item),
                 ZEF_CheckedList_toggled(
                     static_cast<std::uint32_t>(SendMessageW(list, LB_GETITEMDATA, item, 0))));
  };
  SendMessageW(soundList, LB_SETCARETINDEX, 2, FALSE);
  tick(soundList, 2);
  EXPECT_FALSE(ZEF_CheckedListBox_ticked(sounds, 0));
  EXPECT_TRUE(ZEF_CheckedListBox_ticked(sounds, 2));
  tick(soundList, 2);
  EXPECT_TRUE(ZEF_CheckedListBox_ticked(sounds, 2));

  // OK without a country: refused.
  press(d, 12);
  EXPECT_EQ(boxOnce(L"Data/Sound selection"), L"One data item selection at least!");
  // France and Italia fit (50K); Deutschland does not: undone, with the box.
  HWND countryList = GetDlgItem(countries, kZEF_CheckedListInnerId);
  tick(countryList, 0);
  tick(countryList, 1);
  EXPECT_EQ(textOf(info), L"Room for data 64K, ticked 50K.");
  PostMessageW(countryList, LB_SETITEMDATA, 2, kZEF_CheckTicked);
  EXPECT_EQ(boxOnce(L"Data/Sound selection"), L"error");
  EXPECT_FALSE(ZEF_CheckedListBox_ticked(countries, 2));
  press(d, 12);
  EXPECT_EQ(answered(result), kZEF_DialogConfirmed);
  EXPECT_EQ(choice.chosenCountries, (std::vector<std::string>{"France", "Italia"}));
  EXPECT_EQ(choice.chosenSound, "Robot");
}

TEST_F(DialogTest, DataDialogWithSoundsOnlyIsOneColumnWide) {
  ZEF_DataChoice choice;
  choice.sounds = {"Female", "Male"};
  auto result = std::async(std::launch::async,
                           [&] { return ZEF_Win32Dialogs_runData(owner, choice, &modals); });
  HWND d = dialog(kZEF_ChoiceClass, 12);
  ASSERT_NE(d, nullptr);
  const RECT outer = windowRect(d);
  EXPECT_EQ(outer.right - outer.left, 300);
  EXPECT_EQ(outer.bottom - outer.top, 450);
  EXPECT_EQ(rectInParent(GetDlgItem(d, 12)).left, 50);
  EXPECT_EQ(rectInParent(GetDlgItem(d, 11)).left, 10);
  screenshot(d, "win32-dialog-sound-only");
  EXPECT_EQ(GetDlgItem(d, 10), nullptr);
  EXPECT_EQ(GetDlgItem(d, 13), nullptr);  // no room line without countries
  // Its horizontal centre kept: it was 300 wide from the start.
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
  PostMessageW(d, WM_CLOSE, 0, 0);
  EXPECT_EQ(answered(result), kZEF_DialogClosed);
  EXPECT_TRUE(choice.chosenSound.empty());
}

}  // namespace
