// A mode-switch drive the system will not eject: the device cannot switch,
// so the window says why and what to do instead of "GPS Connecting..." and
// a silent "No hardware connected!".
#include <gtest/gtest.h>

#include <QMessageBox>

#include "app/failure_text.h"
#include "support/gui_app.h"

namespace {

using guitest::BoxAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

TEST(EjectRefused, TheBoxSaysWhyAndWhatToDo) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimDiskDevice> drive = gui.addDisk("busy", "tolvetg");
  ASSERT_NE(drive, nullptr);
  gui.drives().refuseEjects(
      "udisks2 refused to unmount /media/u/TOLV: org.freedesktop.UDisks2.Error.DeviceBusy: "
      "target is busy");
  BoxAnswerer boxes;
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  const guitest::SeenBox& box = boxes.boxes()[0];
  EXPECT_EQ(box.text,
            QStringLiteral("The drive could not be ejected, so the device cannot switch to HID "
                           "mode.\nThe drive is busy: close the files and windows open on it, "
                           "then eject the drive in your file manager."));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.caption, QString::fromStdU16String(gui.app().state().titlePrefix));
  // Not switching: no re-check waits, and the title says no hardware at once.
  EXPECT_FALSE(gui.app().mainWindow().recheckPending());
  EXPECT_EQ(gui.title(), gui.noMachineTitle());
  EXPECT_TRUE(drive->present());
}

}  // namespace
