// The main window driven as a user and the devices would drive it: the
// start-up with and without a device, arrivals and removals through the
// simulated event source, Open through the real file chooser, Update
// through the real window layer onto the simulated HID device, closing, and
// the build without an update-index URL, a package dropped onto the window
// or given at start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/brand.h"
#include "app/settings_task.h"
#include "app/window_layer.h"
#include "machine/disk/disk_protocol.h"
#include "machine/hid/hid_machine.h"
#include "machine/machine_manager.h"
#include "support/gui_app.h"
#include "support/hid_package.h"
#include "support/index_server.h"
#include "support/lock_holder.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::GuiOptions;
using guitest::IndexServer;
using guitest::pump;
using guitest::waitFor;
using Kind = ZEF_DeviceEvent::Kind;

constexpr int kCommands[] = {ZEF_ID_OPEN, ZEF_ID_SETTING, ZEF_ID_ONLY_GPS, ZEF_ID_UPDATE};
const QString kPrefix = QStringLiteral("tarnlo(V2.0.15)");
const QString kNoHardware = kPrefix + QStringLiteral("   No hardware connected!");

ZEF_SimHidOptions paced() {
  ZEF_SimHidOptions options;
  options.paceUsbFs = true;  // a write long enough to watch
  return options;
}

bool connected(const GuiApp& gui) {
  return gui.title().startsWith(kPrefix + QStringLiteral("   GPS Connected   V:"));
}

// Chooses `package` through the real file chooser.
void choose(GuiApp& gui, const std::filesystem::path& package) {
  FileAnswerer chooser(package);
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(chooser.answered());
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PACKAGE_PATH).toStdString() == package; }));
}

TEST(MainWindow, WithNoDeviceTheTitleSaysSoAndTheCommandsAreOff) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(gui.title(), kNoHardware);
  for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;
  EXPECT_EQ(gui.text(ZEF_ID_ONLINE_VERSION), QString());
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QString());
  EXPECT_EQ(gui.text(ZEF_ID_PROGRESS_TEXT), QStringLiteral("Progress"));
}

// Every control in the order it is made, with its kind, text and place in
// client coordinates; the rows below the online ones start at T.
struct Placed {
  const char* name;
  const char* className;
  const char* text;
  int x, y, width, height;
  bool fromTop;  // y counts from T
};
const Placed kOnlineRows[] = {
    {"ctlNetFrame", "QGroupBox", "Update the Net", 10, 5, 675, 60, false},
    {"ctl100", "QLineEdit", "", 20, 30, 655, 22, false},
};
const Placed kRows[] = {
    {"ctlFileFrame", "QGroupBox", "Update the File", 10, 0, 675, 60, true},
    {"ctl101", "QLineEdit", "", 20, 25, 560, 22, true},
    {"ctl104", "QPushButton", "Open", 585, 25, 90, 22, true},
    {"ctl102", "QGroupBox", "Progress", 10, 70, 675, 65, true},
    {"ctl103", "QProgressBar", "", 20, 95, 655, 28, true},
    {"ctl107", "QLabel", "●Note: do not disconnect during update!", 0, 145, 700, 20, true},
    {"ctl105", "QPushButton", "Setting", 10, 190, 90, 30, true},
    {"ctl108", "QCheckBox", "Only gps data", 510, 190, 170, 30, true},
    {"ctl106", "QPushButton", "Update", 250, 170, 200, 50, true},
};

QString shownText(QWidget* w) {
  if (auto* frame = qobject_cast<QGroupBox*>(w)) return frame->title();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  return {};
}

TEST(MainWindow, TheControlsOfTheTableInOrderWithAndWithoutTheOnlineRows) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "with an index URL" : "without one");
    GuiOptions options;
    if (!online) options.online = false;
    GuiApp gui(options);
    ASSERT_TRUE(gui.start());
    QWidget* window = gui.view();
    const int top = online ? 75 : 5;
    const int height = online ? 340 : 270;

    // Fixed size, centred on the screen, no maximise box.
    EXPECT_EQ(window->size(), QSize(700, height));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->pos(), QPoint((screen.width() - 700) / 2, (screen.height() - height) / 2));
    EXPECT_FALSE(window->windowIcon().isNull());

    std::vector<Placed> expected;
    if (online) expected.assign(std::begin(kOnlineRows), std::end(kOnlineRows));
    expected.insert(expected.end(), std::begin(kRows), std::end(kRows));
    std::vector<QWidget*> made;
    for (QObject* child : window->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w != nullptr && w->objectName().startsWith(QStringLiteral("ctl"))) made.push_back(w);
    }
    ASSERT_EQ(made.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Placed& p = expected[i];
      QWidget* w = made[i];
      SCOPED_TRACE(p.name);
      EXPECT_EQ(w->objectName(), QString::fromLatin1(p.name));
      EXPECT_STREQ(w->metaObject()->className(), p.className);
      EXPECT_EQ(shownText(w), QString::fromUtf8(p.text));
      EXPECT_EQ(w->geometry(), QRect(p.x, p.fromTop ? top + p.y : p.y, p.width, p.height));
      EXPECT_TRUE(w->isVisible());
      // The window's face, else the CJK sans the set-up installs, in a cell
      // 18 pixels high (the next em size up would be taller).
      EXPECT_TRUE(w->font().family() == QString::fromUtf8("微软雅黑") ||
                  w->font().family() == QStringLiteral("WenQuanYi Micro Hei"))
          << w->font().family().toStdString();
      EXPECT_LE(QFontMetrics(w->font()).height(), 18);
      QFont larger = w->font();
      larger.setPixelSize(larger.pixelSize() + 1);
      EXPECT_GT(QFontMetrics(larger).height(), 18);
      // Every text fits its control.
      const QString text = shownText(w);
      if (!text.isEmpty()) {
        EXPECT_LT(QFontMetrics(w->font()).horizontalAdvance(text), p.width - 16);
      }
    }
    EXPECT_EQ(gui.named("ctlNetFrame") != nullptr, online);
    EXPECT_EQ(gui.control(ZEF_ID_ONLINE_VERSION) != nullptr, online);

    // The kinds' details: read-only texts (100 centred), the box unchecked
    // with its text on the left, the note red on a transparent ground.
    EXPECT_TRUE(gui.control<QLineEdit>(ZEF_ID_PACKAGE_PATH)->isReadOnly());
    if (online) {
      EXPECT_TRUE(gui.control<QLineEdit>(ZEF_ID_ONLINE_VERSION)->isReadOnly());
      EXPECT_EQ(gui.control<QLineEdit>(ZEF_ID_ONLINE_VERSION)->alignment() & Qt::AlignHCenter,
                Qt::AlignHCenter);
    }
    auto* box = gui.control<QCheckBox>(ZEF_ID_ONLY_GPS);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
    auto* note = gui.control<QLabel>(ZEF_ID_NOTE);
    EXPECT_EQ(note->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(note->autoFillBackground());
    EXPECT_EQ(note->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(gui.control<QProgressBar>(ZEF_ID_PROGRESS_BAR)->isTextVisible());
  }
}

// The longest texts the program puts into the version box and the progress
// frame fit them unclipped.
TEST(MainWindow, TheLongestTextsFitTheirControls) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const QFontMetrics metrics(gui.view()->font());
  for (const char* text : {"Access database failed,please updated by local file!",
                           "Searching the database version now,please wait…"}) {
    EXPECT_LT(metrics.horizontalAdvance(QString::fromUtf8(text)), 655 - 8) << text;
  }
  for (const char* text :
       {"Updated percent：100.00% Speed99999.99Kb/s  Remaining time99Hour59Minute59Second",
        "updating Updated 100.00%   Time 99Hour59Minute59Second"}) {
    EXPECT_LT(metrics.horizontalAdvance(QString::fromUtf8(text)), 675 - 16) << text;
  }
}

TEST(MainWindow, TheBrandCodeIsTheContextMenusItem) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  auto* menu = gui.view()->findChild<QMenu*>(QStringLiteral("contextMenu"));
  ASSERT_NE(menu, nullptr);
  // The brand code first; "Verify after writing" (verify_menu_test) and
  // "Restore previous data…" (backup_menu_test) after it.
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("TOLV"));
  EXPECT_EQ(menu->actions()[0]->objectName(), QStringLiteral("ctl10000"));
  EXPECT_FALSE(menu->actions()[0]->isCheckable());
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 300),
                          gui.view()->mapToGlobal(QPoint(300, 300)));
  QCoreApplication::sendEvent(gui.view(), &click);
  EXPECT_TRUE(waitFor([&] { return menu->isVisible(); }));
  menu->close();
}

// The road of one update: the device arrives, a package is chosen, Update
// writes it with the bar and the caption moving, the box says so, and the
// flash holds the package.
TEST(MainWindow, AHidArrivalAFileAndUpdateWriteThePackage) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:plugged", paced());
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:plugged"));
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  EXPECT_EQ(gui.title(), gui.connectedTitle());
  EXPECT_TRUE(gui.enabled(ZEF_ID_OPEN));
  EXPECT_TRUE(gui.enabled(ZEF_ID_SETTING));
  EXPECT_FALSE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));

  // Open: the chooser with its two filters, the first one selected.
  hidstack::PackageOptions recipe;
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), recipe);
  FileAnswerer chooser(package);
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(chooser.answered());
  EXPECT_EQ(chooser.filters(),
            QStringList({QStringLiteral("kpx file (*.kpx)"), QStringLiteral("All file (*.*)")}));
  EXPECT_EQ(chooser.selectedFilter(), QStringLiteral("kpx file (*.kpx)"));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), package.string());
  EXPECT_TRUE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_TRUE(gui.enabled(ZEF_ID_UPDATE));

  // Update: the commands go off at once; the bar and the caption move.
  auto* bar = gui.control<QProgressBar>(ZEF_ID_PROGRESS_BAR);
  std::vector<int> positions;
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { positions.push_back(v); });
  gui.click(ZEF_ID_UPDATE);
  for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;
  std::set<QString> captions;
  ASSERT_TRUE(waitFor(
      [&] {
        captions.insert(gui.text(ZEF_ID_PROGRESS_TEXT));
        return gui.text(ZEF_ID_PROGRESS_TEXT) == QStringLiteral("Update Successfully!");
      },
      30000));
  const bool writeCaption = std::any_of(captions.begin(), captions.end(), [](const QString& c) {
    return c.startsWith(QStringLiteral("updating Updated ")) &&
           c.contains(QStringLiteral("%   Time ")) && c.endsWith(QStringLiteral("Second"));
  });
  EXPECT_TRUE(writeCaption);
  EXPECT_TRUE(std::any_of(positions.begin(), positions.end(),
                          [&](int v) { return v > 0 && v < bar->maximum(); }));
  EXPECT_EQ(bar->value(), bar->maximum());

  ASSERT_TRUE(waitFor([&] { return boxes.boxes().size() == 1 && gui.enabled(ZEF_ID_UPDATE); }));
  EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Update Successfully!"));
  EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Tarnlo"));
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({QStringLiteral("OK")}));

  // The flash holds the program; the title shows the package's data date.
  const std::vector<std::uint8_t> image = hidstack::programImage(recipe);
  EXPECT_EQ(device->flashCopy(kZEF_HidProgramAddr, image.size()), image);
  EXPECT_EQ(gui.title(), kPrefix + QStringLiteral("   GPS Connected   V:20210615"));
  for (int id : kCommands) EXPECT_TRUE(gui.enabled(id)) << id;
  EXPECT_EQ(gui.app().state().updating.load(), 0);
}

// Pulled during the write: the removal is handled at once (the machine is
// closed, the title says so), the write fails with its code, and nothing
// claims success.
TEST(MainWindow, AHidRemovalDuringTheUpdateEndsItWithTheFailure) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:pulled", paced());
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(connected(gui));
  BoxAnswerer boxes;
  choose(gui, hidstack::buildPackage(gui.folder(), {}));
  auto* bar = gui.control<QProgressBar>(ZEF_ID_PROGRESS_BAR);
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] {
    return gui.text(ZEF_ID_PROGRESS_TEXT).startsWith(QStringLiteral("updating")) &&
           bar->value() > 0;
  }));

  gui.inject(GuiApp::hidEvent(Kind::removal, "sim-hid:pulled"));
  ASSERT_TRUE(waitFor([&] { return gui.title() == kNoHardware; }));
  device->unplug();
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 20000));
  const guitest::SeenBox& box = boxes.boxes()[0];
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("Update Failed!  "))) << box.text.toStdString();
  EXPECT_NE(box.text, QStringLiteral("Update Failed!  0"));
  EXPECT_EQ(box.caption, kPrefix);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.ownerTitle, kNoHardware);  // the removal was handled before the job ended
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  EXPECT_EQ(gui.text(ZEF_ID_PROGRESS_TEXT), QStringLiteral("Update Failed!"));
  EXPECT_EQ(gui.title(), kNoHardware);
  for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QString());
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

// While an update writes: closing is refused with the Part's box, and new
// devices are not noticed.
TEST(MainWindow, ClosingDuringAnUpdateIsRefused) {
  GuiApp gui;
  gui.addHid("sim-hid:busy", paced());
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  choose(gui, hidstack::buildPackage(gui.folder(), {}));
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return gui.app().state().updating.load() == 1; }));

  // A device plugged in meanwhile is not noticed: no scan opens a machine
  // in place of the one being written.
  const std::shared_ptr<zef::machine::Machine> writing = ZEF_MachineManager_current(gui.devices());
  std::shared_ptr<ZEF_SimHidDevice> second = gui.addHid("sim-hid:second");
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:second"));
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("drive");
  gui.inject(GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdz1"));
  guitest::pump(100);
  EXPECT_EQ(second->hostReports(), 0u);
  EXPECT_EQ(ZEF_MachineManager_current(gui.devices()), writing);

  EXPECT_FALSE(gui.view()->close());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            QStringLiteral("Note: do not disconnect during update!Updating data, do not log out!"));
  EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Tarnlo"));
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(gui.view()->isVisible());

  // Once the update is over the window closes.
  ASSERT_TRUE(
      waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Successfully!"; }, 30000));
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  EXPECT_TRUE(gui.view()->close());
  EXPECT_FALSE(gui.view()->isVisible());
}

// A build whose brand has no update-index URL: the short window without the
// online rows, and no version query even with a device connected.
TEST(MainWindow, WithoutAnIndexUrlTheWindowIsShortAndNeverAsksTheIndex) {
  IndexServer server("7\nhttp://127.0.0.1:1/p.kpx\n");
  ASSERT_TRUE(server.listening());
  GuiOptions options;
  options.online = false;
  GuiApp gui(options);
  // Should a query start after all, it would find this server.
  ZEF_Brand_setIndexUrlOverride(server.url());
  gui.addHid("sim-hid:offline");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(connected(gui));
  EXPECT_EQ(gui.view()->size(), QSize(700, 270));
  EXPECT_EQ(gui.named("ctlNetFrame"), nullptr);
  EXPECT_EQ(gui.control(ZEF_ID_ONLINE_VERSION), nullptr);
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:offline"));  // another refresh
  pump(300);
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(gui.app().mainWindow().runningWorkers(), 0);
}

// The version query's answer: the version in 100, and Update allowed with
// no file chosen (the package would come from the index).
TEST(MainWindow, TheVersionQueryShowsTheVersionAndAllowsUpdate) {
  IndexServer server("7\nhttp://127.0.0.1:1/p.kpx\n");
  ASSERT_TRUE(server.listening());
  GuiOptions options;
  options.indexUrl = server.url();
  GuiApp gui(options);
  gui.addHid("sim-hid:online");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_ONLINE_VERSION) == "Internet vesion:7"; }));
  EXPECT_EQ(server.requests(), 1);
  EXPECT_TRUE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_TRUE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_EQ(gui.app().state().online.packageUrl(), "http://127.0.0.1:1/p.kpx");
}

// The answer comes after the device has gone: it must not turn Update back
// on, fill the version box or keep the package URL.
TEST(MainWindow, ALateVersionQueryAfterAnUnplugLeavesUpdateOff) {
  IndexServer server("7\nhttp://127.0.0.1:1/late.kpx\n");
  ASSERT_TRUE(server.listening());
  server.hold();
  GuiOptions options;
  options.indexUrl = server.url();
  GuiApp gui(options);
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:late");
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(gui.text(ZEF_ID_ONLINE_VERSION),
            QString::fromUtf8("Searching the database version now,please wait…"));
  ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));

  device->unplug();
  gui.inject(GuiApp::hidEvent(Kind::removal, "sim-hid:late"));
  ASSERT_TRUE(waitFor([&] { return gui.title() == kNoHardware; }));
  server.release();
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  pump(50);
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_FALSE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_EQ(gui.text(ZEF_ID_ONLINE_VERSION), QString());
  EXPECT_EQ(gui.app().state().online.version(), -1);
  EXPECT_EQ(gui.app().state().online.packageUrl(), "");
}

// A disk removal is answered by the re-check: a drive that still answers
// stays connected; one that has gone is marked so.
TEST(MainWindow, ADiskThatStillAnswersTheRecheckStaysConnected) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("drive");
  ASSERT_NE(drive, nullptr);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(connected(gui));
  gui.inject(GuiApp::event(Kind::removal, ZEF_DEVICE_DISK, "/dev/sdz"));
  pump(100);
  EXPECT_TRUE(connected(gui));
  EXPECT_EQ(ZEF_Machine_isConnected(gui.devices()), 1);

  drive->eject();
  gui.inject(GuiApp::event(Kind::removal, ZEF_DEVICE_DISK, "/dev/sdz"));
  ASSERT_TRUE(waitFor([&] { return gui.title() == kNoHardware; }));
  EXPECT_EQ(ZEF_Machine_isConnected(gui.devices()), 0);
}

// A drive holding a dashcam's "info.bin" is found as a dashcam and opened as one.
TEST(MainWindow, ADashcamDriveConnects) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("camera", "GENERIC");
  ASSERT_NE(drive, nullptr);
  // The marker, the model "CAM1", then stamps and sizes; the tenth word is the gps stamp.
  const std::uint32_t words[] = {
      kZEF_RecordMarker, 0x314D4143, 7,          1600000000, 0x1000, 1600000001, 0x2000,
      1600000002,        0x3000,     1623715200, 0x4000};
  std::vector<std::uint8_t> info(sizeof words);
  std::memcpy(info.data(), words, sizeof words);  // little-endian, as the machine
  testsupport::writeBytes(drive->folder() / "info.bin", info);
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(gui.title(), kPrefix + QStringLiteral("   GPS Connected   V:20210615"));
  EXPECT_EQ(ZEF_MachineManager_current(gui.devices())->kind(), ZEF_MACHINE_AIT);
}

// A drive that switches itself to HID mode: its trigger file, the eject, the
// title "GPS Connecting..." while the re-check waits, and the HID device
// that comes up in its place, which cancels the re-check.
TEST(MainWindow, AModeSwitchDriveIsConnectingUntilItsHidDeviceArrives) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("switching", "tolvetg");
  ASSERT_NE(drive, nullptr);
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(gui.title(), kPrefix + QStringLiteral("   GPS Connecting..."));
  EXPECT_TRUE(gui.app().mainWindow().recheckPending());
  EXPECT_EQ(testsupport::slurp(drive->folder() / std::string(kZEF_DiskTriggerFile)), "TLV2HID");
  EXPECT_FALSE(drive->present());

  gui.addHid("sim-hid:switched");
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:switched"));
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  EXPECT_FALSE(gui.app().mainWindow().recheckPending());
  gui.clock().advance(5000);  // the cancelled re-check never refreshes
  pump(100);
  EXPECT_TRUE(connected(gui));
}

// Two reports of a switching drive in a row (the start-up scan's, then the
// scan a volume arrival runs): only the later re-check is pending, and only
// it refreshes the window.
TEST(MainWindow, TwoSwitchReportsInARowLeaveOneRecheckTheLaterOne) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> a = gui.addDisk("switching-a", "tolvetg");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(gui.start());
  ZEF_MainWindow& window = gui.app().mainWindow();
  const ZEF_TimerPtr first = gui.app().state().recheckTimer();
  EXPECT_FALSE(a->present());  // switched
  gui.clock().advance(500);
  std::shared_ptr<ZEF_SimDiskDevice> b = gui.addDisk("switching-b", "tolvetg");
  ASSERT_NE(b, nullptr);
  gui.inject(GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdy1"));
  ASSERT_TRUE(waitFor([&] { return !b->present(); }));
  const ZEF_TimerPtr second = gui.app().state().recheckTimer();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->cancelled);
  EXPECT_EQ(gui.title(), kPrefix + QStringLiteral("   GPS Connecting..."));

  // The first one's time passes without a refresh.
  gui.clock().advance(1500);
  ASSERT_TRUE(waitFor([&] { return gui.timers().pendingDueTicks().size() == 1; }));
  pump(50);
  EXPECT_EQ(gui.title(), kPrefix + QStringLiteral("   GPS Connecting..."));
  EXPECT_TRUE(window.recheckPending());

  // The second one's decides: no device came.
  gui.clock().advance(500);
  ASSERT_TRUE(waitFor([&] { return gui.title() == kNoHardware; }));
  EXPECT_TRUE(waitFor([&] { return !window.recheckPending(); }));
}

// Events for devices that are not ours, of classes that mean nothing to the
// window, or removals of another interface than the connected one: the
// connected device is neither scanned again nor closed.
TEST(MainWindow, EventsThatAreNotOursChangeNothing) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:ours");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(connected(gui));
  const QString title = gui.title();
  struct Case {
    const char* what;
    ZEF_DeviceEvent event;
  };
  const Case cases[] = {
      {"a foreign HID arrival", GuiApp::hidEvent(Kind::arrival, "/dev/hidraw7", 0x046D, 0xC52B)},
      {"a foreign HID removal", GuiApp::hidEvent(Kind::removal, "/dev/hidraw7", 0x046D, 0xC52B)},
      {"another interface of ours removed", GuiApp::hidEvent(Kind::removal, "sim-hid:other")},
      {"a USB device arrival", GuiApp::event(Kind::arrival, ZEF_DEVICE_USB, "/dev/bus/usb/1/9")},
      {"a network arrival", GuiApp::event(Kind::arrival, ZEF_DEVICE_NETWORK, "eth9")},
      {"a volume removal", GuiApp::event(Kind::removal, ZEF_DEVICE_VOLUME, "/dev/sdz1")},
      {"a disk removal under a HID machine",
       GuiApp::event(Kind::removal, ZEF_DEVICE_DISK, "/dev/sdz")},
      {"a volume arrival with no drive",
       GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdz1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t reports = device->hostReports();
    gui.inject(c.event);
    pump(60);
    EXPECT_EQ(device->hostReports(), reports);  // no scan, no ping
    EXPECT_EQ(gui.title(), title);
    EXPECT_EQ(ZEF_Machine_isConnected(gui.devices()), 1);
  }
}

// A mount that is gone by the time the scan runs finds nothing, and a drive
// whose folder vanished after it connected is let go on its removal.
TEST(MainWindow, AMountThatVanishesBeforeTheScanConnectsNothing) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("brief");
  ASSERT_NE(drive, nullptr);
  drive->eject();  // gone between its event and the scan
  gui.inject(GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdz1"));
  pump(100);
  EXPECT_EQ(gui.title(), kNoHardware);
  EXPECT_EQ(ZEF_Machine_isConnected(gui.devices()), 0);

  std::shared_ptr<ZEF_SimDiskDevice> second = gui.addDisk("second");
  gui.inject(GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdy1"));
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  std::filesystem::remove_all(second->folder());
  gui.inject(GuiApp::event(Kind::removal, ZEF_DEVICE_DISK, "/dev/sdy"));
  ASSERT_TRUE(waitFor([&] { return gui.title() == kNoHardware; }));
}

// A device another Tarnlo holds: the open sends it nothing, the window says
// no hardware, and the refusal with the holder's process id is shown in one
// box (a second arrival while it is up adds none). Once the other program
// lets go, the next arrival connects.
TEST(MainWindow, ADeviceAnotherTarnloHoldsIsRefusedInABox) {
  for (const bool hid : {true, false}) {
    SCOPED_TRACE(hid ? "a HID device" : "a disk device");
    GuiApp gui;
    std::shared_ptr<ZEF_SimHidDevice> device;
    std::shared_ptr<ZEF_SimDiskDevice> drive;
    std::filesystem::path lockOn;
    if (hid) {
      ZEF_SimHidOptions options;
      options.image = (gui.folder() / "held.img").string();
      device = gui.addHid("sim-hid:held", options);
      ASSERT_NE(device, nullptr);
      lockOn = options.image;
    } else {
      drive = gui.addDisk("held");
      ASSERT_NE(drive, nullptr);
      lockOn = drive->folder();
    }
    const ZEF_DeviceEvent arrival =
        hid ? GuiApp::hidEvent(Kind::arrival, "sim-hid:held")
            : GuiApp::event(Kind::arrival, ZEF_DEVICE_VOLUME, "/dev/sdz1");
    auto other = std::make_unique<testsupport::LockHolder>(hid ? testsupport::nodeLock(lockOn)
                                                               : testsupport::driveLock(lockOn));
    ASSERT_TRUE(other->held());
    const QString refusal =
        QStringLiteral("the device is in use by another Tarnlo (process %1)").arg(other->pid());

    BoxAnswerer boxes;
    QString titleWhileOpen;
    boxes.whileOpen([&] {
      titleWhileOpen = gui.title();
      gui.inject(arrival);  // the same refusal again
      pump(100);
    });
    ASSERT_TRUE(gui.start());
    ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, refusal);
    EXPECT_EQ(boxes.boxes()[0].caption, kPrefix);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes()[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(titleWhileOpen, kNoHardware);
    EXPECT_EQ(gui.title(), kNoHardware);
    for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;
    if (hid) {
      EXPECT_EQ(device->hostReports(), 0u);
    }

    other->letGo();
    gui.inject(arrival);
    ASSERT_TRUE(waitFor([&] { return connected(gui); }));
    EXPECT_EQ(boxes.boxes().size(), 1u);
  }
}

// Setting runs the Settings task on a worker thread: on a device whose
// settings block is not of the version the dialog edits, its refusal.
TEST(MainWindow, SettingStartsTheSettingsTask) {
  GuiApp gui;
  gui.addHid("sim-hid:blank");  // a blank device has no settings block yet
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(gui.enabled(ZEF_ID_SETTING));
  BoxAnswerer boxes;
  gui.click(ZEF_ID_SETTING);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_EQ(boxes.boxes()[0].text, QString::fromStdU16String(kZEF_SettingsRefused));
  EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Tarnlo"));
  EXPECT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
}

// A chosen package that stops opening: the next refresh turns 108 and 106
// off, and an Update pressed before it fails with the Part's text.
TEST(MainWindow, APackagePathThatStopsOpening) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:keep");
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  choose(gui, package);
  ASSERT_TRUE(gui.enabled(ZEF_ID_UPDATE));
  std::filesystem::remove(package);

  const std::uint64_t reports = device->hostReports();
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Please choose the file to update!"));
  EXPECT_EQ(boxes.boxes()[0].caption, kPrefix);
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  EXPECT_EQ(gui.text(ZEF_ID_PROGRESS_TEXT), QStringLiteral("Update Failed!"));
  // The job's refresh found the path gone.
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_FALSE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_TRUE(gui.enabled(ZEF_ID_OPEN));
  // Nothing was written: only the version query's and the ping's traffic, none at all here.
  EXPECT_EQ(device->hostReports(), reports);
}

// The chosen package replaced by a FIFO: neither the refresh on the window
// thread nor the job's load may wait on it. A watchdog opens the FIFO's
// writing end after a while, which would release a waiting open, and says
// whether it had to.
TEST(MainWindow, APackagePathThatBecomesAFifoHoldsNothingUp) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:keep");
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  choose(gui, package);
  ASSERT_TRUE(gui.enabled(ZEF_ID_UPDATE));
  std::filesystem::remove(package);
  ASSERT_EQ(::mkfifo(package.c_str(), 0600), 0);

  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!done) {
      const int fd = ::open(package.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        released = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const std::uint64_t reports = device->hostReports();
  gui.click(ZEF_ID_UPDATE);
  const bool answered = waitFor([&] { return !boxes.boxes().empty(); });
  const bool idle =
      answered && waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; });
  done = true;
  watchdog.join();
  EXPECT_FALSE(released) << "an open waited on the FIFO";
  ASSERT_TRUE(answered);
  ASSERT_TRUE(idle);
  EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Please choose the file to update!"));
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_EQ(device->hostReports(), reports);
}

}  // namespace

namespace {

// A drag of local files onto the window, its enter and then its drop; true
// when the window took the drop.
bool dropOnto(QWidget* view, const std::vector<std::filesystem::path>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  data.setUrls(urls);
  const QPoint at(view->width() / 2, view->height() - 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  return drop.isAccepted();
}

}  // namespace

TEST(MainWindow, APackageDroppedOntoTheWindowIsChosenAsOpenWouldChooseIt) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  const std::filesystem::path upper = gui.folder().path() / "NEW.KPX";
  std::filesystem::copy_file(package, upper);
  const std::filesystem::path other = gui.folder().path() / "notes.txt";
  std::ofstream(other) << "not a package";

  // No device: Open is off, so is the drop.
  EXPECT_FALSE(dropOnto(gui.view(), {package}));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QString());

  gui.addHid("sim-hid:plugged");
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:plugged"));
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  // What is not one package file is refused: another kind of file, two
  // files, a folder, a name that is not there.
  EXPECT_FALSE(dropOnto(gui.view(), {other}));
  EXPECT_FALSE(dropOnto(gui.view(), {package, upper}));
  EXPECT_FALSE(dropOnto(gui.view(), {gui.folder().path()}));
  EXPECT_FALSE(dropOnto(gui.view(), {gui.folder().path() / "gone.kpx"}));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QString());
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));

  EXPECT_TRUE(dropOnto(gui.view(), {upper}));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), upper.string());
  EXPECT_TRUE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_TRUE(gui.enabled(ZEF_ID_ONLY_GPS));
  EXPECT_TRUE(dropOnto(gui.view(), {package}));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), package.string());
}

TEST(MainWindow, TheStartPackageIsShownAndChosenOnceADeviceComes) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  gui.app().mainWindow().onStartPackage(package.u16string());
  // Shown at once; Update waits for a device.
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), package.string());
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));

  gui.addHid("sim-hid:plugged");
  gui.inject(GuiApp::hidEvent(Kind::arrival, "sim-hid:plugged"));
  ASSERT_TRUE(waitFor([&] { return connected(gui) && gui.enabled(ZEF_ID_UPDATE); }));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), package.string());
  EXPECT_TRUE(gui.enabled(ZEF_ID_ONLY_GPS));
}

TEST(MainWindow, TheStartPackageWithADeviceIsChosenAtOnce) {
  GuiApp gui;
  gui.addHid("sim-hid:keep");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(connected(gui));
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  gui.app().mainWindow().onStartPackage(package.u16string());
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH).toStdString(), package.string());
  EXPECT_TRUE(gui.enabled(ZEF_ID_UPDATE));
}
