// Screenshots of the main window for review: idle, connected with a package
// chosen, in the middle of an update, the box that refuses a device another
// Tarnlo holds, and the window started with a package. They are written only when
// TARNLO_SCREENSHOTS_DIR names a folder (scripts/screenshots sets it);
// otherwise the cases skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_window.h"
#include "app/progress_display.h"
#include "app/window_layer.h"
#include "support/gui_app.h"
#include "support/hid_package.h"
#include "support/lock_holder.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

std::filesystem::path screenshotFolder() {
  const char* folder = std::getenv("TARNLO_SCREENSHOTS_DIR");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

void save(QWidget* window, const std::string& name) {
  const std::filesystem::path file = screenshotFolder() / (name + ".png");
  ASSERT_TRUE(window->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
  // The title is the window manager's to draw: it goes beside the picture.
  std::printf("screenshot: %s  (title \"%s\")\n", file.c_str(),
              window->windowTitle().toUtf8().constData());
}

class Screenshots : public testing::Test {
 protected:
  void SetUp() override {
    if (screenshotFolder().empty()) GTEST_SKIP() << "TARNLO_SCREENSHOTS_DIR is not set";
    std::filesystem::create_directories(screenshotFolder());
  }
};

TEST_F(Screenshots, MainWindow) {
  BoxAnswerer boxes;
  {
    GuiApp idle;
    ASSERT_TRUE(idle.start());
    save(idle.view(), "main-window-idle");
  }
  {
    guitest::GuiOptions options;
    options.online = false;
    GuiApp offline(options);
    ASSERT_TRUE(offline.start());
    save(offline.view(), "main-window-no-index-url");
  }

  GuiApp gui;
  ZEF_SimHidOptions paced;
  paced.paceUsbFs = true;
  gui.addHid("sim-hid:screenshot", paced);
  ASSERT_TRUE(gui.start());
  const std::filesystem::path package =
      hidstack::buildPackage(gui.folder(), hidstack::PackageOptions{}, "sample.kpx");
  FileAnswerer chooser(package);
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  save(gui.view(), "main-window-connected");

  gui.click(ZEF_ID_UPDATE);
  auto* bar = gui.control<QProgressBar>(ZEF_ID_PROGRESS_BAR);
  ASSERT_TRUE(waitFor([&] { return bar->value() > bar->maximum() / 3; }));
  save(gui.view(), "main-window-updating");
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Successfully!"; }));
  save(gui.view(), "main-window-updated");
}

// Saves the first message box that opens while `show` runs, under `name`.
// Saves the next message box that opens (before `boxes` answers it) under
// `name`; *saved says whether it did.
void saveNextBox(BoxAnswerer& boxes, const std::string& name, bool* saved) {
  *saved = false;
  boxes.whileOpen([name, saved] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box == nullptr || !box->isVisible() || *saved) continue;
      save(box, name);
      *saved = true;
    }
  });
}

void saveBox(const std::string& name, const std::function<void()>& show) {
  BoxAnswerer boxes;
  bool saved = false;
  saveNextBox(boxes, name, &saved);
  show();
  EXPECT_TRUE(saved) << name;
}

// A write whose count ran past its total: the bar at its end and 100.00 %;
// the shortest failure box, whole caption and all.
TEST_F(Screenshots, ProgressAtItsEndAndAShortBox) {
  GuiApp gui;
  gui.addHid("sim-hid:end");
  ASSERT_TRUE(gui.start());
  ZEF_ProgressDisplay& display = gui.app().state().display;
  display.now = [] { return 12000u; };
  ZEF_Progress_onWrite(&display, u"", 0, 10000, 0);
  ZEF_Progress_onWrite(&display, u"", 1, 10263, 0);
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT).contains("100.00%"); }));
  save(gui.view(), "main-window-progress-at-end");
  saveBox("box-short-text-whole-caption", [&] {
    (void)gui.app().state().mainWindow->messageBox(ZEF_BoxOwner::mainWindow, u"Error  1",
                                                   gui.app().state().titlePrefix, ZEF_MB_ERROR);
  });
}

// While the job writes every button is off; neither read-only box has the
// focus or shows its text selected.
TEST_F(Screenshots, ReadOnlyBoxesWhileTheButtonsAreOff) {
  GuiApp gui;
  ZEF_SimHidOptions paced;
  paced.paceUsbFs = true;
  gui.addHid("sim-hid:off", paced);
  ASSERT_TRUE(gui.start());
  gui.view()->activateWindow();
  BoxAnswerer boxes;
  FileAnswerer chooser(hidstack::buildPackage(gui.folder(), {}, "sample.kpx"));
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return gui.app().state().updating.load() == 1; }));
  save(gui.view(), "main-window-buttons-off");
  ASSERT_TRUE(
      waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Successfully!"; }, 30000));
}

// A simulated device that unplugged half-way through the write: the window
// without hardware, every command off.
TEST_F(Screenshots, AfterASimulatedUnplug) {
  guitest::GuiOptions options;
  options.simulatorsReport = true;
  GuiApp gui(options);
  ZEF_SimHidOptions unplugging;
  unplugging.paceUsbFs = true;
  unplugging.unplugAfter = 300;
  gui.addHid("sim-hid:unplug", unplugging);
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  // The failure box: the fixed text, and the step that failed below it.
  bool savedBox = false;
  saveNextBox(boxes, "box-update-failed-with-reason", &savedBox);
  FileAnswerer chooser(hidstack::buildPackage(gui.folder(), {}, "sample.kpx"));
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Failed!"; }, 30000));
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  ASSERT_TRUE(waitFor([&] { return gui.title() == gui.noMachineTitle(); }));
  save(gui.view(), "main-window-after-unplug");
  EXPECT_TRUE(savedBox);
}

// The window's menu: the brand code and "Verify after writing", checked.
TEST_F(Screenshots, TheMenuWithTheVerifyItem) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  gui.app().mainWindow().onMenuItem(kZEF_MenuVerify, true);
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 300),
                          gui.view()->mapToGlobal(QPoint(300, 300)));
  QCoreApplication::sendEvent(gui.view(), &click);
  auto* menu = gui.view()->findChild<QMenu*>(QStringLiteral("contextMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  save(menu, "context-menu-verify");
  menu->close();
}

// A mode-switch drive the system would not eject: why, and what to do.
TEST_F(Screenshots, ARefusedEject) {
  GuiApp gui;
  gui.addDisk("busy", "tolvetg");
  gui.drives().refuseEjects("udisks2 refused to unmount /media/u/TOLV: target is busy");
  BoxAnswerer boxes;
  bool saved = false;
  saveNextBox(boxes, "box-eject-refused", &saved);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_TRUE(saved);
}

// The refusal of a device another Tarnlo holds, over the window.
TEST_F(Screenshots, DeviceInUseBox) {
  GuiApp gui;
  ZEF_SimHidOptions options;
  options.image = (gui.folder() / "held.img").string();
  gui.addHid("sim-hid:held", options);
  testsupport::LockHolder other(testsupport::nodeLock(options.image));
  ASSERT_TRUE(other.held());
  BoxAnswerer boxes;
  bool saved = false;
  saveNextBox(boxes, "box-device-in-use", &saved);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_TRUE(saved);
}

// The program started with a package (as a file manager starts it): its
// path shown before a device is there, then chosen once one comes.
TEST_F(Screenshots, StartedWithAPackage) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const std::filesystem::path package = hidstack::buildPackage(gui.folder(), {});
  gui.app().mainWindow().onStartPackage(package.u16string());
  save(gui.view(), "main-window-start-package");
  gui.addHid("sim-hid:plugged");
  gui.inject(GuiApp::hidEvent(ZEF_DeviceEvent::Kind::arrival, "sim-hid:plugged"));
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  save(gui.view(), "main-window-start-package-connected");
}

}  // namespace
