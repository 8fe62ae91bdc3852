// The Setting button of the real window: the Settings task on its worker
// thread, the dialog on the GUI thread over the main window, and what the
// simulated HID device holds afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "machine/device_records.h"
#include "machine/hid/hid_machine.h"
#include "support/gui_app.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

using guitest::BoxAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

constexpr std::uint32_t kImageSize = 0x400000;

// A flash image with an upper-layout device AB12 of this build's brand and a
// version 5 settings block with two X entries, the first one reported.
ZEF_SimHidOptions seeded(const std::filesystem::path& file) {
  // Starting from 0xFF, the value erased flash reads as, leaves everything outside the three
  // blocks written below looking never programmed.
  std::vector<std::uint8_t> image(kImageSize, 0xFF);
  ZEF_DeviceInfo info;
  std::copy_n("AB12", 4, info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, kImageSize);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  const auto main = ZEF_MainSector_build(info, nullptr, ZEF_MainTail{});
  std::copy(main.begin(), main.end(), image.begin() + kZEF_HidMainUpper);
  ZEF_SettingsBlock block;
  block.bytes[19] = 2;
  // Each entry has one bit in byte 24. With 0x01 only the first entry is on; ticking the second in
  // the dialog adds 0x02, and the first test then expects 0x03.
  block.bytes[24] = 0x01;
  zef::bytes::storeLe32(&block.bytes[111], kZEF_RecordMarker);
  // Sealed once the fields are in place: the checksum that the first test reads back covers bytes
  // 4 to 114, which takes in bytes 19 and 24 and the marker at 111.
  ZEF_SettingsBlock_seal(block, 5);
  std::copy(block.bytes.begin(), block.bytes.end(), image.begin() + kZEF_HidSettingsUpper);
  // Zeroes go in before the four letters, since the fill starts at the same offset and would wipe
  // them.
  std::fill_n(image.begin() + kZEF_HidClientUpper, 512, 0);
  std::copy_n("TOLV", 4, image.begin() + kZEF_HidClientUpper);
  // The temporary stream closes at the end of this statement, so the image is complete on disk
  // before its path is handed out.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  ZEF_SimHidOptions options;
  options.image = file.string();
  return options;
}

bool connected(const GuiApp& gui) { return gui.title().contains("GPS Connected"); }

TEST(SettingsDialog, TheSettingButtonRunsTheDialogAndTheDeviceGetsItsAnswer) {
  GuiApp gui;
  std::shared_ptr<ZEF_SimHidDevice> device =
      gui.addHid("sim-hid:settings", seeded(gui.folder() / "flash.img"));
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  ASSERT_TRUE(gui.enabled(ZEF_ID_SETTING));

  BoxAnswerer boxes;
  bool acted = false;
  bool mainDisabled = false;
  QString title;
  QTimer actor;
  actor.setInterval(5);
  // The dialog opens at some moment after the click, so a timer polls for it. Setting acted before
  // the simulated clicks makes a tick that arrives during them return at once.
  QObject::connect(&actor, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (acted || dialog == nullptr || dialog->objectName() != "settingsDialog") return;
    acted = true;
    title = dialog->windowTitle();
    mainDisabled = !gui.view()->isEnabled();
    auto* second = dialog->findChild<QCheckBox*>("ctl101");
    ASSERT_NE(second, nullptr);
    // A check box reacts only over its indicator and label, so the click goes 6 pixels in from the
    // left edge instead of to the centre of a possibly wider widget.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
    dialog->findChild<QPushButton*>("ctl800")->click();
  });
  actor.start();
  gui.click(ZEF_ID_SETTING);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_TRUE(acted);
  EXPECT_EQ(title, "Setting   AB12   Boot:1046");
  EXPECT_TRUE(mainDisabled);
  EXPECT_EQ(boxes.boxes()[0].text, "Configuration success!");
  EXPECT_EQ(boxes.boxes()[0].caption, "Tarnlo");
  // BoxAnswerer records a box before pressing its button, so the wait above may end with the
  // worker still running. The window state and the flash are checked only after it has finished.
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  EXPECT_TRUE(gui.view()->isEnabled());

  const auto sector = device->flashCopy(kZEF_HidSettingsUpper, 256);
  EXPECT_EQ(sector[24], 0x03);
  // The first four bytes hold, little-endian, the sum of the 111 bytes that follow them, so the
  // changed byte 24 must have been summed again.
  EXPECT_EQ(zef::bytes::loadLe32(sector.data()), ZEF_Mem_byteSum(sector.data() + 4, 111));
}

TEST(SettingsDialog, ADeviceWithoutAVersion5BlockIsRefusedWithoutADialog) {
  GuiApp gui;
  gui.addHid("sim-hid:blank");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return connected(gui); }));
  BoxAnswerer boxes;
  gui.click(ZEF_ID_SETTING);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_EQ(boxes.boxes()[0].text, "Please start the machine to initialization parameter!!!!!");
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
