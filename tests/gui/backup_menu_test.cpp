// The desktop program's backups: one kept before each write (the newest
// three per device), and "Restore previous data…" in the window's menu,
// which lists them and puts the chosen one back with the question, the
// progress and the box of an update. Screenshots of the dialog and the
// question when TARNLO_SCREENSHOTS_DIR names a folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/backup_store.h"
#include "app/backup_window.h"
#include "app/main_window.h"
#include "support/gui_app.h"
#include "support/hid_package.h"

namespace {

namespace fs = std::filesystem;
using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

// The menu as a right click opens it (its items as they stand now), closed
// again, and its restore item.
QAction* restoreItem(GuiApp& gui) {
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
  QApplication::sendEvent(gui.view(), &click);
  auto* menu = gui.view()->findChild<QMenu*>(QStringLiteral("contextMenu"));
  if (menu == nullptr) return nullptr;
  menu->hide();
  return menu->findChild<QAction*>(QStringLiteral("ctl10002"));
}

void shoot(QWidget* window, const char* name) {
  const char* folder = std::getenv("TARNLO_SCREENSHOTS_DIR");
  if (folder == nullptr || *folder == '\0' || window == nullptr) return;
  const fs::path file = fs::path(folder) / (std::string(name) + ".png");
  EXPECT_TRUE(window->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
}

// The update of `package` through Open and Update, to its box.
void update(GuiApp& gui, const fs::path& package, const QString& expected) {
  BoxAnswerer boxes;
  FileAnswerer chooser(package);
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 30000));
  EXPECT_EQ(boxes.boxes()[0].text, expected);
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
}

std::size_t kept(GuiApp& gui) {
  return ZEF_BackupStore_list(gui.folder() / "state" / "backups" / "RQ17-TOLV").size();
}

// A blank device (no stored information) is written without one: there is
// nothing of it to go back to, and reading its whole memory first would
// double its first update.
TEST(BackupMenu, AnUpdateKeepsABackupFirstAndTheNewestThreeStay) {
  GuiApp gui;
  gui.addHid("sim-hid:device");
  ASSERT_TRUE(gui.start());
  const fs::path package = hidstack::buildPackage(gui.folder(), {});
  for (std::size_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    update(gui, package, QStringLiteral("Update Successfully!"));
    EXPECT_EQ(kept(gui), std::min<std::size_t>(n - 1, 3));
  }
}

TEST(BackupMenu, RestorePreviousDataPutsTheChosenBackupBack) {
  GuiApp gui;
  auto device = gui.addHid("sim-hid:device");
  ASSERT_TRUE(gui.start());
  hidstack::PackageOptions other;
  other.imageSize = 12 * 1024;
  other.gpsPoints = 400;
  const fs::path a = hidstack::buildPackage(gui.folder(), {}, "a.kpx");
  update(gui, a, "Update Successfully!");
  const auto afterA = device->flashCopy(0, device->capacity());
  update(gui, hidstack::buildPackage(gui.folder(), other, "b.kpx"), "Update Successfully!");
  update(gui, a, "Update Successfully!");
  ASSERT_EQ(kept(gui), 2u);
  // What b.kpx left differs from what a.kpx leaves where b.kpx wrote further.
  ASSERT_NE(device->flashCopy(0, device->capacity()), afterA);
  QAction* item = restoreItem(gui);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromStdU16String(kZEF_RestoreMenuText));
  EXPECT_TRUE(item->isEnabled());

  // The dialog lists both, the newest first; the one taken before b.kpx
  // holds what a.kpx wrote.
  QStringList rows;
  QTimer dialogs;
  dialogs.setInterval(10);
  QObject::connect(&dialogs, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != "restoreDialog" || !rows.isEmpty()) return;
    auto* list = dialog->findChild<QListWidget*>("restoreList");
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    shoot(dialog, "restore-dialog");
    list->setCurrentRow(1);
    dialog->findChild<QPushButton*>("restoreOk")->click();
  });
  dialogs.start();
  BoxAnswerer boxes(QStringLiteral("Yes"));
  boxes.whileOpen([&] { shoot(QApplication::activeModalWidget(), "restore-question"); });
  item->trigger();
  ASSERT_TRUE(waitFor([&] { return boxes.boxes().size() >= 2; }, 30000));
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));

  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].contains("before a.kpx")) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].contains("before b.kpx")) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].contains("data date 2021-06-15")) << rows[1].toStdString();
  EXPECT_TRUE(boxes.boxes()[0].text.startsWith("Put this backup back onto the device?"));
  EXPECT_TRUE(boxes.boxes()[0].text.contains("about as long as an update"));
  EXPECT_EQ(boxes.boxes()[0].buttons, (QStringList{"Yes", "No"}));
  EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("Restore Successfully!"));
  EXPECT_TRUE(device->flashCopy(0, device->capacity()) == afterA);
  EXPECT_TRUE(gui.enabled(ZEF_ID_UPDATE));
}

TEST(BackupMenu, WithoutAKeptBackupTheMenuSaysSoAndOpenStartsInTheKeptPackages) {
  GuiApp gui;
  gui.addHid("sim-hid:device");
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  restoreItem(gui)->trigger();
  ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }));
  EXPECT_TRUE(boxes.boxes()[0].text.startsWith("No backup of this device is kept yet"))
      << boxes.boxes()[0].text.toStdString();

  fs::create_directories(gui.folder() / "cache" / "packages");
  FileAnswerer chooser({});
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return chooser.answered(); }));
  EXPECT_EQ(chooser.openedIn().toStdString(), (gui.folder() / "cache" / "packages").string());
}

}  // namespace

namespace {

// The menu, the backup's progress before an update and the restore's, as a
// user sees them on a paced device; only with TARNLO_SCREENSHOTS_DIR set.
TEST(BackupMenu, Screenshots) {
  const char* folder = std::getenv("TARNLO_SCREENSHOTS_DIR");
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "TARNLO_SCREENSHOTS_DIR is not set";
  fs::create_directories(folder);
  GuiApp gui;
  ZEF_SimHidOptions paced;
  paced.paceUsbFs = true;
  gui.addHid("sim-hid:screenshot", paced);
  ASSERT_TRUE(gui.start());
  const fs::path package = hidstack::buildPackage(gui.folder(), {}, "sample.kpx");
  update(gui, package, "Update Successfully!");

  // The second update reads its backup first.
  {
    BoxAnswerer boxes;
    FileAnswerer chooser(package);
    gui.click(ZEF_ID_OPEN);
    ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
    gui.click(ZEF_ID_UPDATE);
    ASSERT_TRUE(waitFor(
        [&] { return gui.text(ZEF_ID_PROGRESS_TEXT).startsWith("updating backup"); }, 30000));
    ASSERT_TRUE(
        waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT).contains("Updated 4"); }, 30000));
    shoot(gui.view(), "backup-before-update");
    ASSERT_TRUE(waitFor([&] { return !boxes.boxes().empty(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
  }

  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 120),
                          gui.view()->mapToGlobal(QPoint(200, 120)));
  QApplication::sendEvent(gui.view(), &click);
  auto* menu = gui.view()->findChild<QMenu*>(QStringLiteral("contextMenu"));
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  shoot(menu, "context-menu");
  QAction* item = menu->findChild<QAction*>(QStringLiteral("ctl10002"));
  menu->hide();

  QTimer dialogs;
  dialogs.setInterval(10);
  QObject::connect(&dialogs, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != "restoreDialog") return;
    dialog->findChild<QPushButton*>("restoreOk")->click();
  });
  dialogs.start();
  BoxAnswerer boxes(QStringLiteral("Yes"));
  item->trigger();
  ASSERT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT).contains("Updated 3"); }, 30000));
  shoot(gui.view(), "restore-progress");
  boxes.whileOpen([&] { shoot(QApplication::activeModalWidget(), "restore-done"); });
  ASSERT_TRUE(waitFor([&] { return boxes.boxes().size() >= 2; }, 60000));
  ASSERT_TRUE(waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }));
}

}  // namespace
