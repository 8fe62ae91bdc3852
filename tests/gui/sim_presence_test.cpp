// Simulated devices that come and go on their own, as `--device sim-…` runs
// them: the window follows them through its event source as it follows real
// devices.
#include <gtest/gtest.h>

#include "app/window_layer.h"
#include "support/gui_app.h"
#include "support/hid_package.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::GuiOptions;
using guitest::waitFor;

constexpr int kCommands[] = {ZEF_ID_OPEN, ZEF_ID_SETTING, ZEF_ID_ONLY_GPS, ZEF_ID_UPDATE};

GuiOptions reporting() {
  GuiOptions options;
  options.simulatorsReport = true;
  return options;
}

// A device that unplugs half-way through the write: the failure, the title
// without hardware and every command off until it is back; then it is
// plugged in again and the window shows it.
TEST(SimPresence, AnUnplugDuringTheWriteIsSeenAndTheReplugToo) {
  GuiApp gui(reporting());
  ZEF_SimHidOptions options;
  options.paceUsbFs = true;
  options.unplugAfter = 300;
  options.replugAfterMs = 1500;
  gui.addHid("sim-hid:unplugged", options);
  ASSERT_TRUE(gui.start());
  ASSERT_EQ(gui.title(), gui.connectedTitle());
  BoxAnswerer boxes;
  FileAnswerer chooser(hidstack::buildPackage(gui.folder(), {}));
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));

  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Failed!"; }, 30000));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(boxes.boxes()[0].text.startsWith("Update Failed!  "));
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  EXPECT_EQ(gui.title(), gui.noMachineTitle());
  for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;

  // Back: connected, and a package can be chosen again (the refresh without
  // a machine emptied the path).
  ASSERT_TRUE(waitFor([&] { return gui.title() == gui.connectedTitle(); }, 10000));
  EXPECT_TRUE(gui.enabled(ZEF_ID_OPEN));
  EXPECT_TRUE(gui.enabled(ZEF_ID_SETTING));
  EXPECT_FALSE(gui.enabled(ZEF_ID_UPDATE));
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QString());
}

// A drive the program ejects leaves the window's view.
TEST(SimPresence, AnEjectedDriveLeavesTheWindow) {
  GuiApp gui(reporting());
  gui.addDisk("drive");
  ASSERT_TRUE(gui.start());
  ASSERT_EQ(gui.title(), gui.connectedTitle());
  const std::vector<DriveBackendDrive> drives = gui.drives().list();
  ASSERT_EQ(drives.size(), 1u);
  ASSERT_TRUE(gui.drives().eject(drives[0]));
  ASSERT_TRUE(waitFor([&] { return gui.title() == gui.noMachineTitle(); }));
  for (int id : kCommands) EXPECT_FALSE(gui.enabled(id)) << id;
}

}  // namespace
