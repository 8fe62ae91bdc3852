// The Province dialog as the real window's Update job opens it: a device too
// small for the whole gps data, the room and region sizes the job hands
// over, a tick, OK, and the update that follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/gui_app.h"
#include "support/hid_package.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

TEST(ProvinceDialog, TheUpdateJobAsksAndWritesTheTickedRegion) {
  GuiApp gui;
  // Room for gps data: 0x34000 - 0x33000 once the fixed parts are placed.
  ZEF_SimHidOptions small;
  small.capacity = 0x34000;
  gui.addHid("sim-hid:small", small);
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return gui.title().contains("GPS Connected"); }));
  hidstack::PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;
  const auto package = hidstack::buildPackage(gui.folder(), options, "regions.kpx");
  {
    FileAnswerer chooser(package);
    gui.click(ZEF_ID_OPEN);
    ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  }

  BoxAnswerer boxes;
  bool acted = false;
  QString info;
  QString label;
  QTimer actor;
  actor.setInterval(5);
  QObject::connect(&actor, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (acted || dialog == nullptr || dialog->objectName() != "provinceDialog") return;
    acted = true;
    info = dialog->findChild<QLabel*>("ctl13")->text();
    auto* beijing = dialog->findChild<QCheckBox*>("ctl1000");
    label = beijing->text();
    QTest::mouseClick(beijing, Qt::LeftButton, {}, QPoint(6, beijing->height() / 2));
    dialog->findChild<QPushButton*>("ctl11")->click();
  });
  actor.start();
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 30000));
  EXPECT_TRUE(acted);
  EXPECT_TRUE(info.contains("can store up to (4K) data")) << info.toStdString();
  EXPECT_EQ(label, "beijing 0K");  // 24 points of 9 bytes
  EXPECT_EQ(boxes.boxes()[0].text, "Update Successfully!");
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
}

}  // namespace
