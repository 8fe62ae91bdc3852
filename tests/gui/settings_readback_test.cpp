// The Setting button on a device that acknowledges the settings block but
// does not keep it (its corrupt-write): the desktop program's box says the
// configuration failed, never that it succeeded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <vector>

#include "app/window_layer.h"
#include "machine/hid/hid_machine.h"
#include "support/gui_app.h"
#include "zef_common/bytes.h"

namespace {

using guitest::BoxAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

// A blank device whose settings block is of version 5, so that the task
// offers the dialog.
std::filesystem::path imageWithSettings(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> flash(0x100000, 0xFF);
  ZEF_SettingsBlock block;
  block.bytes.fill(0);
  zef::bytes::storeLe32(&block.bytes[111], kZEF_RecordMarker);
  ZEF_SettingsBlock_seal(block, 5);
  std::copy(block.bytes.begin(), block.bytes.end(), flash.begin() + kZEF_HidSettingsLower);
  const std::filesystem::path image = folder / "flash.img";
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()),
             static_cast<std::streamsize>(flash.size()));
  return image;
}

TEST(SettingsReadBack, ABlockTheDeviceDoesNotKeepIsAFailedConfiguration) {
  for (const bool worn : {false, true}) {
    SCOPED_TRACE(worn);
    GuiApp gui;
    ZEF_SimHidOptions options;
    options.image = imageWithSettings(gui.folder().path()).string();
    // Write 1 is the brand's client block at the first connection, 2 the settings block.
    if (worn) options.corruptWrite = 2;
    gui.addHid("sim-hid:settings", options);
    ASSERT_TRUE(gui.start());
    ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_SETTING); }));

    // OK in the Setting dialog as soon as it shows.
    bool confirmed = false;
    QTimer ok;
    ok.setInterval(5);
    QObject::connect(&ok, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (confirmed || dialog == nullptr || !dialog->isVisible()) return;
      auto* button = dialog->findChild<QPushButton*>(QStringLiteral("ctl800"));
      if (button == nullptr) return;
      confirmed = true;
      button->click();
    });
    ok.start();
    BoxAnswerer boxes;
    gui.click(ZEF_ID_SETTING);
    ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 20000));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(boxes.boxes()[0].text, worn ? QStringLiteral("Configuration failed!")
                                          : QStringLiteral("Configuration success!"));
    EXPECT_EQ(boxes.boxes()[0].icon, worn ? QMessageBox::Critical : QMessageBox::NoIcon);
    ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  }
}

}  // namespace
