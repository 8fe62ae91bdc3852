// "Verify after writing" in the window's menu: its default from
// TARNLO_VERIFY, and what it does to the next update of a device that does
// not keep what it is given (its corrupt-write).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/main_window.h"
#include "app/window_layer.h"
#include "support/env_override.h"
#include "support/gui_app.h"
#include "support/hid_package.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

QAction* verifyItem(GuiApp& gui) {
  auto* menu = gui.view()->findChild<QMenu*>(QStringLiteral("contextMenu"));
  return menu ? menu->findChild<QAction*>(QStringLiteral("ctl10001")) : nullptr;
}

TEST(VerifyMenu, StartsAsTheEnvironmentSays) {
  for (const char* value : {"1", "0", ""}) {
    SCOPED_TRACE(value);
    testsupport::EnvOverride verify(kZEF_VerifyVariable,
                                    *value ? std::optional<std::string>(value) : std::nullopt);
    GuiApp gui;
    ASSERT_TRUE(gui.start());
    QAction* item = verifyItem(gui);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Verify after writing"));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->isChecked(), std::string(value) == "1");
    EXPECT_EQ(gui.app().mainWindow().verifyAfterWriting(), std::string(value) == "1");
  }
}

// The same device and package: without the item the write reports success
// (the device acknowledged every write); with it the read-back finds the
// flipped byte and the update fails.
TEST(VerifyMenu, TheItemMakesTheNextUpdateReadBack) {
  testsupport::EnvOverride verify(kZEF_VerifyVariable, std::nullopt);
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    GuiApp gui;
    ZEF_SimHidOptions worn;
    worn.corruptWrite = 2;
    gui.addHid("sim-hid:worn", worn);
    ASSERT_TRUE(gui.start());
    QAction* item = verifyItem(gui);
    ASSERT_NE(item, nullptr);
    if (checked) item->trigger();
    EXPECT_EQ(item->isChecked(), checked);
    EXPECT_EQ(gui.app().mainWindow().verifyAfterWriting(), checked);

    BoxAnswerer boxes;
    FileAnswerer chooser(hidstack::buildPackage(gui.folder(), {}));
    gui.click(ZEF_ID_OPEN);
    ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
    gui.click(ZEF_ID_UPDATE);
    ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 30000));
    const QString text = boxes.boxes()[0].text;
    if (checked) {
      EXPECT_TRUE(text.startsWith("Update Failed!")) << text.toStdString();
    } else {
      EXPECT_EQ(text, QStringLiteral("Update Successfully!"));
    }
    ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  }
}

}  // namespace
