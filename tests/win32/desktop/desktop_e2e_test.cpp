// The real tarnlo.exe under Wine on an X server, driven from this program as
// a user would, through its windows: the main window's place, size, style,
// controls and font as the window's table has them, Update writing the demo
// package into a simulated HID device (the progress, the refused close, the
// success box, the new date in the title, and the device's flash holding
// what the core writes for that package), the device pulled and plugged in
// again, and each dialog opened and answered (a Settings change written into
// the device's settings block, a region chosen on the map, a country and a
// sound chosen). With TARNLO_SCREENSHOTS_DIR set, each state is saved.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/window_layer.h"
#include "dialogs/checked_list.h"
#include "machine/device_records.h"
#include "machine/hid/hid_machine.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "platform/sim/hid_sim_backend.h"
#include "support/hid_package.h"
#include "support/temp_dir.h"
#include "support/update_harness.h"
#include "support/win32_driver.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

using namespace win32test;

constexpr wchar_t kTitlePrefix[] = L"tarnlo(V2.0.15)";
constexpr wchar_t kConnected[] = L"tarnlo(V2.0.15)   GPS Connected";
constexpr int kWindowTimeoutMs = 30000;
constexpr int kUpdateTimeoutMs = 90000;

std::filesystem::path tarnloExe() { return hostPath(TARNLO_WIN32_TARNLO); }

// The demo package (samples/demo/manifest.json over the demo's generated
// parts), made once for the program.
std::filesystem::path demoPackage() {
  static const std::filesystem::path made = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarnlo-e2e-demo";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    Program generator(hostPath(TARNLO_DEMO_SAMPLE), {(folder / "parts").wstring()}, folder);
    if (generator.wait(60000) != 0) return std::filesystem::path();
    const char* source = std::getenv("TARNLO_SOURCE_DIR");
    if (source == nullptr) return std::filesystem::path();
    std::filesystem::copy_file(hostPath(std::string(source) + "/samples/demo/manifest.json"),
                               folder / "parts" / "manifest.json",
                               std::filesystem::copy_options::overwrite_existing, ec);
    const auto content = ZEF_Manifest_load(folder / "parts" / "manifest.json");
    std::string error;
    if (!content || !ZEF_Builder_writeKpxFile(*content, folder / "demo.kpx", &error)) {
      std::fprintf(stderr, "the demo package: %s\n",
                   content ? error.c_str() : content.error().c_str());
      return std::filesystem::path();
    }
    return folder / "demo.kpx";
  }();
  return made;
}

// One control of the window's table: where the Part puts it with T = 75.
struct Control {
  int id;  // 0: a frame without one
  const wchar_t* className;
  DWORD style;
  const wchar_t* text;  // null: not looked at (it changes)
  int x, y, width, height;
};
const Control kControls[] = {
    {0, L"Button", BS_GROUPBOX, L"Update the Net", 10, 5, 675, 60},
    {100, L"Edit", ES_CENTER | ES_READONLY | WS_BORDER, nullptr, 20, 30, 655, 22},
    {0, L"Button", BS_GROUPBOX, L"Update the File", 10, 75, 675, 60},
    {101, L"Edit", ES_READONLY | WS_BORDER, nullptr, 20, 100, 560, 22},
    {104, L"Button", WS_BORDER, L"Open", 585, 100, 90, 22},
    {102, L"Button", BS_GROUPBOX, L"Progress", 10, 145, 675, 65},
    {103, L"msctls_progress32", PBS_SMOOTH, nullptr, 20, 170, 655, 28},
    {107, L"Static", SS_CENTER, L"\u25CFNote: do not disconnect during update!", 0, 220, 700, 20},
    {105, L"Button", WS_BORDER | BS_FLAT, L"Setting", 10, 265, 90, 30},
    {108, L"Button", BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT, L"Only gps data", 510, 265, 170, 30},
    {106, L"Button", WS_BORDER | BS_FLAT, L"Update", 250, 245, 200, 50},
};

std::vector<HWND> children(HWND window) {
  std::vector<HWND> found;
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    found.push_back(c);
  }
  return found;
}

bool sameText(const std::wstring& a, const wchar_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// Pixels of pure-ish red on the screen inside r.
int redPixels(RECT r) {
  HDC screen = GetDC(nullptr);
  int red = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; x += 2) {
      const COLORREF c = GetPixel(screen, x, y);
      if (GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80) ++red;
    }
  }
  ReleaseDC(nullptr, screen);
  return red;
}

class DesktopE2E : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    // No update server here: the version box says so at once, no map comes.
    SetEnvironmentVariableW(L"TARNLO_INDEX_URL", L"http://127.0.0.1:9/Update/TOLV.txt");
    SetEnvironmentVariableW(L"TARNLO_MAP_URL", L"http://127.0.0.1:9/Update/privince_bg.png");
    // The program's temporary files (the map's cache among them) in the test's folder.
    SetEnvironmentVariableW(L"TMPDIR", dir.path().wstring().c_str());
  }

  std::unique_ptr<Program> start(const std::wstring& device, const std::filesystem::path& package) {
    std::vector<std::wstring> args = {L"--device", device};
    if (!package.empty()) args.insert(args.end(), {L"--package", package.wstring()});
    auto program = std::make_unique<Program>(tarnloExe(), args, dir.path());
    EXPECT_TRUE(program->started());
    return program;
  }

  // The main window once its controls exist and a device is connected.
  HWND mainWindow(const Program& p, const wchar_t* title = kConnected) {
    return waitForWindow(p.id(), L"ZEF_UPDATE", title, nullptr, ZEF_ID_UPDATE, kWindowTimeoutMs);
  }

  static bool frameSays(HWND window, const std::wstring& start) {
    return textOf(GetDlgItem(window, ZEF_ID_PROGRESS_TEXT)).rfind(start, 0) == 0;
  }

  // The box of that caption, its text, after a screenshot; OK pressed.
  std::wstring answerBox(const Program& p, const wchar_t* caption, const std::string& shot = {},
                         int timeoutMs = kWindowTimeoutMs) {
    HWND box = waitForBox(p.id(), caption, timeoutMs);
    if (box == nullptr) return L"(no box)";
    const std::wstring text = boxText(box);
    EXPECT_EQ(textOf(GetDlgItem(box, IDOK)), L"OK");
    if (!shot.empty()) screenshot(box, shot);
    press(box, IDOK);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(box); }));
    return text;
  }

  static void closeAndExpectEnd(HWND window, Program& p) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(20000), 0);
  }

  testsupport::TempDir dir;
};

TEST_F(DesktopE2E, TheWindowAsTheTableHasItUpdatesTheDeviceAndRefusesToCloseMeanwhile) {
  const std::filesystem::path demo = demoPackage();
  ASSERT_FALSE(demo.empty());
  const std::filesystem::path image = dir / "device.img";
  auto tarnlo = start(L"sim-hid:" + image.wstring() + L",create,pace=usb-fs", demo);
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);

  // 700 x 340 outside, centred, the style the window was drawn with.
  const RECT outer = windowRect(window);
  EXPECT_EQ(outer.right - outer.left, 700);
  EXPECT_EQ(outer.bottom - outer.top, 340);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 700) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 340) / 2);
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const DWORD wanted = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD), 0u);
  EXPECT_EQ(textOf(window).rfind(kConnected, 0), 0u) << narrow(textOf(window));
  EXPECT_EQ(classOf(window), L"ZEF_UPDATE");

  // Every control, in the table's order, with its id, class, style, text and place.
  const std::vector<HWND> made = children(window);
  ASSERT_EQ(made.size(), std::size(kControls));
  for (std::size_t i = 0; i < made.size(); ++i) {
    const Control& c = kControls[i];
    HWND w = made[i];
    SCOPED_TRACE(testing::Message() << "control " << i << " (id " << c.id << ")");
    if (c.id != 0) {
      EXPECT_EQ(GetDlgCtrlID(w), c.id);
    }
    EXPECT_TRUE(sameText(classOf(w), c.className)) << narrow(classOf(w));
    const auto s = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
    // An edit control takes WS_BORDER off its style and draws the border itself.
    const DWORD style = sameText(classOf(w), L"Edit") ? c.style & ~WS_BORDER : c.style;
    EXPECT_EQ(s & (style | WS_CHILD | WS_VISIBLE), style | WS_CHILD | WS_VISIBLE);
    if (sameText(classOf(w), L"Button")) {
      EXPECT_EQ(s & BS_TYPEMASK, c.style & BS_TYPEMASK);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(textOf(w), c.text);
    }
    const RECT r = rectInParent(w);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
  }
  // The package of the command line is chosen; with the device, Update may go.
  EXPECT_EQ(textOf(GetDlgItem(window, ZEF_ID_PACKAGE_PATH)), demo.wstring());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ZEF_ID_UPDATE)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ZEF_ID_ONLY_GPS)));
  EXPECT_EQ(SendMessageW(GetDlgItem(window, ZEF_ID_ONLY_GPS), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The note is red.
  waitFor(
      [&] {
        return textOf(GetDlgItem(window, ZEF_ID_ONLINE_VERSION)).find(L"failed") !=
               std::wstring::npos;
      },
      5000);
  pump(300);
  EXPECT_GT(redPixels(windowRect(GetDlgItem(window, ZEF_ID_NOTE))), 20);
  screenshot(window, "win32-main-window-connected");

  // Update: the buttons off, the write's progress, then the box and the new date.
  press(window, ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return frameSays(window, L"updating Updated"); }, kUpdateTimeoutMs));
  EXPECT_EQ(answerBox(*tarnlo, L"Tarnlo", "win32-box-update-succeeded", kUpdateTimeoutMs),
            L"Update Successfully!");
  EXPECT_TRUE(waitFor([&] { return frameSays(window, L"Update Successfully!"); }));
  EXPECT_TRUE(waitFor([&] {
    return textOf(window) == std::wstring(kConnected) + L"   V:20210615";
  })) << narrow(textOf(window));
  HWND bar = GetDlgItem(window, ZEF_ID_PROGRESS_BAR);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(GetDlgItem(window, ZEF_ID_UPDATE)) != FALSE; }));
  screenshot(window, "win32-main-window-finished");
  closeAndExpectEnd(window, *tarnlo);

  // The flash holds what the core writes for the package into a blank device.
  testsupport::UpdateHarness reference;
  std::string error;
  std::shared_ptr<ZEF_SimHidDevice> sim = ZEF_SimHidDevice::open(ZEF_SimHidOptions{}, &error);
  ASSERT_TRUE(sim) << error;
  auto backend = std::make_shared<ZEF_SimHidBackend>();
  backend->add("sim-hid:reference", sim);
  ZEF_HidMachineDeps deps;
  deps.backend = backend;
  ZEF_MachineHid_register(*reference.createManager(), deps);
  ASSERT_EQ(ZEF_Machine_open(reference.devices(), ZEF_MACHINE_HID, "sim-hid:reference", {}, 0), 1);
  ASSERT_EQ(reference.update(demo).outcome(), ZEF_UpdateOutcome::succeeded);
  const std::vector<std::uint8_t> written = testsupport::readFile(image);
  const std::vector<std::uint8_t> expected = sim->flashCopy(0, written.size());
  ASSERT_EQ(written.size(), kSimHidDefaultCapacity);
  EXPECT_TRUE(written == expected) << "the device's flash differs from the reference";
}

// The Explorer-style chooser's controls: the file types and the file name.
constexpr int kFileTypes = 0x470;
constexpr int kFileName = 0x47C;

TEST_F(DesktopE2E, WithoutADeviceEverythingWaitsAndOpenChoosesAPackageOnceOneIsThere) {
  auto idle = std::make_unique<Program>(tarnloExe(), std::vector<std::wstring>{}, dir.path());
  HWND window = mainWindow(*idle, L"tarnlo(V2.0.15)   No hardware connected!");
  ASSERT_NE(window, nullptr);
  for (int id : kZEF_CommandControls) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, id))) << id;
  EXPECT_TRUE(textOf(GetDlgItem(window, ZEF_ID_ONLINE_VERSION)).empty());
  EXPECT_TRUE(textOf(GetDlgItem(window, ZEF_ID_PACKAGE_PATH)).empty());
  screenshot(window, "win32-main-window-no-device");
  closeAndExpectEnd(window, *idle);

  const auto file = dir.put("chosen.kpx", "not read here");
  auto tarnlo = start(L"sim-hid:" + (dir / "open.img").wstring() + L",create", {});
  window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, ZEF_ID_UPDATE)));
  press(window, ZEF_ID_OPEN);
  HWND chooser = waitForWindow(tarnlo->id(), L"#32770", nullptr, window, kFileTypes);
  ASSERT_NE(chooser, nullptr);
  HWND types = GetDlgItem(chooser, kFileTypes);
  ASSERT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
  std::wstring names[2];
  for (int i = 0; i < 2; ++i) {
    const auto length = SendMessageW(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    names[i].resize(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(names[i].data()));
    names[i].resize(static_cast<std::size_t>(length > 0 ? length : 0));
  }
  EXPECT_EQ(names[0], L"kpx file");
  EXPECT_EQ(names[1], L"All file");
  screenshot(chooser, "win32-dialog-open");
  SendMessageW(GetDlgItem(chooser, kFileName), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(file.wstring().c_str()));
  press(chooser, IDOK);
  EXPECT_TRUE(waitFor([&] {
    return textOf(GetDlgItem(window, ZEF_ID_PACKAGE_PATH)) == file.wstring();
  })) << narrow(textOf(GetDlgItem(window, ZEF_ID_PACKAGE_PATH)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ZEF_ID_UPDATE)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, ZEF_ID_ONLY_GPS)));
  closeAndExpectEnd(window, *tarnlo);
}

TEST_F(DesktopE2E, ClosingIsRefusedWhileTheWriteRuns) {
  // A program image of 96 KiB: a few seconds at full-speed USB's pace.
  hidstack::PackageOptions options;
  options.imageSize = 96 * 1024;
  const auto package = hidstack::buildPackage(dir, options, "long.kpx");
  auto tarnlo = start(L"sim-hid:" + (dir / "long.img").wstring() + L",create,pace=usb-fs", package);
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  press(window, ZEF_ID_UPDATE);
  HWND bar = GetDlgItem(window, ZEF_ID_PROGRESS_BAR);
  ASSERT_TRUE(waitFor(
      [&] {
        return frameSays(window, L"updating Updated") && SendMessageW(bar, PBM_GETPOS, 0, 0) > 0;
      },
      kUpdateTimeoutMs));
  for (int id : kZEF_CommandControls) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, id))) << id;

  screenshot(window, "win32-main-window-updating");

  PostMessageW(window, WM_CLOSE, 0, 0);
  HWND refusal = waitForBox(tarnlo->id(), L"Tarnlo");
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(boxText(refusal),
            L"Note: do not disconnect during update!Updating data, do not log out!");
  EXPECT_EQ(GetWindow(refusal, GW_OWNER), window);
  EXPECT_EQ(textOf(GetDlgItem(refusal, IDOK)), L"OK");
  EXPECT_TRUE(waitFor([&] { return !IsWindowEnabled(window); }));
  screenshot(refusal, "win32-box-close-refused");
  press(refusal, IDOK);
  ASSERT_TRUE(waitFor([&] { return !IsWindow(refusal); }));
  EXPECT_TRUE(IsWindow(window));

  EXPECT_EQ(answerBox(*tarnlo, L"Tarnlo", {}, kUpdateTimeoutMs), L"Update Successfully!");
  closeAndExpectEnd(window, *tarnlo);
}

TEST_F(DesktopE2E, TheDevicePulledDuringTheWriteAndPluggedInAgainIsFollowed) {
  const std::filesystem::path demo = demoPackage();
  ASSERT_FALSE(demo.empty());
  auto tarnlo = start(L"sim-hid:" + (dir / "pulled.img").wstring() +
                          L",create,pace=usb-fs,unplug-after=300,replug-after=1500",
                      demo);
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  press(window, ZEF_ID_UPDATE);
  const std::wstring failed =
      answerBox(*tarnlo, kTitlePrefix, "win32-box-update-failed", kUpdateTimeoutMs);
  EXPECT_EQ(failed.rfind(L"Update Failed!", 0), 0u) << narrow(failed);
  // The removal closed the machine; the replug's arrival connects it again.
  EXPECT_TRUE(waitFor([&] { return textOf(window).find(L"GPS Connected") != std::wstring::npos; },
                      kWindowTimeoutMs))
      << narrow(textOf(window));
  closeAndExpectEnd(window, *tarnlo);
}

// A flash image with an upper-layout device AB12 of this build's brand and a
// version 5 settings block with two X entries, the first one reported.
void seedSettings(const std::filesystem::path& file) {
  std::vector<std::uint8_t> image(0x400000, 0xFF);
  ZEF_DeviceInfo info;
  std::copy_n("AB12", 4, info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, static_cast<std::uint32_t>(image.size()));
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  const auto main = ZEF_MainSector_build(info, nullptr, ZEF_MainTail{});
  std::copy(main.begin(), main.end(), image.begin() + kZEF_HidMainUpper);
  ZEF_SettingsBlock block;
  block.bytes[19] = 2;
  block.bytes[24] = 0x01;
  block.bytes[17] = 0x80;
  block.bytes[18] = 0x08;
  zef::bytes::storeLe32(&block.bytes[111], kZEF_RecordMarker);
  ZEF_SettingsBlock_seal(block, 5);
  std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + kZEF_HidSettingsUpper);
  std::fill_n(image.begin() + kZEF_HidClientUpper, 512, 0);
  std::copy_n("TOLV", 4, image.begin() + kZEF_HidClientUpper);
  testsupport::writeFile(file, image);
}

TEST_F(DesktopE2E, SettingsChangesReachTheDevicesBlock) {
  const std::filesystem::path image = dir / "settings.img";
  seedSettings(image);
  auto tarnlo = start(L"sim-hid:" + image.wstring(), {});
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  press(window, ZEF_ID_SETTING);
  HWND dialog = waitForWindow(tarnlo->id(), L"Setting", L"Setting", window, 800);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(textOf(dialog), L"Setting   AB12   Boot:1046");
  // The main window goes off once the dialog stands, a moment after its controls.
  EXPECT_TRUE(waitFor([&] { return !IsWindowEnabled(window); }));
  const RECT outer = windowRect(dialog);
  EXPECT_EQ(outer.right - outer.left, 650);
  EXPECT_EQ(outer.bottom - outer.top, 390);
  HWND second = GetDlgItem(dialog, 101);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(textOf(second), L"X2 Band");
  EXPECT_EQ(rectInParent(second).left, 20);
  EXPECT_EQ(rectInParent(second).top, 50);
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 100), BM_GETCHECK, 0, 0), BST_CHECKED);
  HWND zone = GetDlgItem(dialog, 704);
  EXPECT_EQ(SendMessageW(zone, CB_GETCOUNT, 0, 0), 24);
  EXPECT_EQ(SendMessageW(zone, CB_GETCURSEL, 0, 0), 8 + 12);
  for (int hidden : {700, 701, 702, 705, 706, 707, 708, 709, 716}) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, hidden))) << hidden;
  }
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 703)));
  screenshot(dialog, "win32-dialog-settings");

  press(second);  // the second X entry reported too
  ASSERT_TRUE(waitFor([&] { return SendMessageW(second, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  SendMessageW(zone, CB_SETCURSEL, 3 + 12, 0);  // time zone +3
  press(dialog, 800);
  EXPECT_EQ(answerBox(*tarnlo, L"Tarnlo", "win32-box-configuration-success"),
            L"Configuration success!");
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(window) != FALSE; }));
  closeAndExpectEnd(window, *tarnlo);

  const std::vector<std::uint8_t> flash = testsupport::readFile(image);
  ASSERT_GE(flash.size(), kZEF_HidSettingsUpper + 256u);
  const std::uint8_t* block = flash.data() + kZEF_HidSettingsUpper;
  EXPECT_EQ(block[24], 0x03);
  EXPECT_EQ(block[18] & 0x1F, 3);
  EXPECT_EQ(zef::bytes::loadLe32(block), ZEF_Mem_byteSum(block + 4, 111));
}

TEST_F(DesktopE2E, TheProvinceDialogAsksAndTheTickedRegionIsWritten) {
  hidstack::PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const auto package = hidstack::buildPackage(dir, options, "regions.kpx");
  // A made-up map in the program's cache, half the dialog's size: sea, and a
  // land mass with a darker coast.
  const int width = 478;
  const int height = 395;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - 250.0) / 210;
      const double dy = (y - 200.0) / 150;
      const double d = dx * dx + dy * dy + 0.08 * std::sin(x / 9.0) * std::cos(y / 13.0);
      std::uint8_t c[3] = {170, 205, 235};
      if (d < 0.94) c[0] = 226, c[1] = 214, c[2] = 176;
      if (d >= 0.94 && d < 1.0) c[0] = 150, c[1] = 130, c[2] = 100;
      rgb.insert(rgb.end(), c, c + 3);
    }
  }
  std::filesystem::create_directories(dir / "kpx");
  ASSERT_TRUE(writePng(dir.path() / "kpx" / "privince_bg.png", width, height, rgb));
  // Room for gps data: 0x34000 - 0x33000 once the fixed parts are placed.
  auto tarnlo =
      start(L"sim-hid:" + (dir / "small.img").wstring() + L",create,capacity=212992", package);
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  press(window, ZEF_ID_UPDATE);
  HWND dialog = waitForWindow(tarnlo->id(), L"Province", L"Provinces to choose", window, 11);
  ASSERT_NE(dialog, nullptr);
  const RECT outer = windowRect(dialog);
  EXPECT_EQ(outer.right - outer.left, 956);
  EXPECT_EQ(outer.bottom - outer.top, 790);
  for (int id = 1000; id < 1034; ++id) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  HWND beijing = GetDlgItem(dialog, 1000);
  EXPECT_EQ(textOf(beijing), L"beijing 0K");
  EXPECT_EQ(rectInParent(beijing).left, 706);
  EXPECT_EQ(rectInParent(beijing).top, 281);
  EXPECT_NE(textOf(GetDlgItem(dialog, 13)).find(L"can store up to (4K) data"), std::wstring::npos)
      << narrow(textOf(GetDlgItem(dialog, 13)));
  screenshot(dialog, "win32-dialog-province");
  // OK with nothing ticked is refused with its box.
  press(dialog, 11);
  EXPECT_EQ(answerBox(*tarnlo, L"Provinces to choose"), L"Select at least one data!");
  press(beijing);
  ASSERT_TRUE(waitFor([&] { return SendMessageW(beijing, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  press(dialog, 11);
  EXPECT_EQ(answerBox(*tarnlo, L"Tarnlo", {}, kUpdateTimeoutMs), L"Update Successfully!");
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(window) != FALSE; }));
  closeAndExpectEnd(window, *tarnlo);
}

TEST_F(DesktopE2E, TheDataAndSoundDialogTakesACountry) {
  hidstack::PackageOptions options;
  options.gpsData = false;
  options.countries = true;
  const auto package = hidstack::buildPackage(dir, options, "countries.kpx");
  auto tarnlo = start(L"sim-hid:" + (dir / "countries.img").wstring() + L",create", package);
  HWND window = mainWindow(*tarnlo);
  ASSERT_NE(window, nullptr);
  press(window, ZEF_ID_UPDATE);
  HWND dialog = waitForWindow(tarnlo->id(), L"Country", L"Data/Sound selection", window, 12);
  ASSERT_NE(dialog, nullptr);
  HWND countries = GetDlgItem(dialog, 10);
  ASSERT_NE(countries, nullptr);
  EXPECT_TRUE(sameText(classOf(countries), L"CheckedListBox"));
  HWND inner = GetDlgItem(countries, 2000);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(SendMessageW(inner, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(rectInParent(countries).left, 10);
  EXPECT_EQ(rectInParent(countries).top, 30);
  EXPECT_EQ(rectInParent(GetDlgItem(dialog, 12)).left, 50);  // one list: 300 wide, OK at 50
  screenshot(dialog, "win32-dialog-data");
  press(dialog, 12);
  EXPECT_EQ(answerBox(*tarnlo, L"Data/Sound selection"), L"One data item selection at least!");
  // Korea ticked, as a double click does.
  SendMessageW(inner, LB_SETITEMDATA, 1, kZEF_CheckTicked);
  press(dialog, 12);
  EXPECT_EQ(answerBox(*tarnlo, L"Tarnlo", {}, kUpdateTimeoutMs), L"Update Successfully!");
  closeAndExpectEnd(window, *tarnlo);
}

}  // namespace
