// The three dialogs' Qt views driven through their real widgets on the
// offscreen platform: what each shows and where, ticks and unticks by mouse
// and keyboard, OK and the close box, the messages, the map under the
// Province boxes, and the owner disabled while a dialog runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>

#include "app/province_map.h"
#include "dialogs/checked_list.h"
#include "gui/dialog_views.h"
#include "gui/dialogs/checked_list_box.h"
#include "support/band_example.h"
#include "support/gui_app.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace {

using guitest::BoxAnswerer;

// Runs a dialog and, once it is the active modal window, `act` on it (which
// ends it with OK or the close box).
int drive(const QString& name, const std::function<int()>& run,
          const std::function<void(QDialog*)>& act) {
  bool acted = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (acted || dialog == nullptr || dialog->objectName() != name || !dialog->isVisible()) return;
    acted = true;  // act may open message boxes, whose loops run this timer again
    act(dialog);
  });
  timer.start();
  const int result = run();
  EXPECT_TRUE(acted) << name.toStdString();
  return result;
}

template <class T>
T* child(QWidget* dialog, int id) {
  T* w = dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
// On the box of a check box (its middle may lie past a short label).
void tick(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// A press through the window, as the platform delivers it (so that a double
// click comes as press, release, double click, release).
void windowClick(QWidget* target, QPoint at, bool doubleClick = false) {
  QWindow* window = target->window()->windowHandle();
  const QPoint p = target->mapTo(target->window(), at);
  if (doubleClick) {
    QTest::mouseDClick(window, Qt::LeftButton, {}, p);
  } else {
    QTest::mouseClick(window, Qt::LeftButton, {}, p);
  }
}

QPoint itemCentre(ZEF_QtCheckedListBox* list, int row) {
  return list->visualItemRect(list->item(row)).center();
}

void clickItem(ZEF_QtCheckedListBox* list, int row, bool doubleClick = false) {
  windowClick(list->viewport(), itemCentre(list, row), doubleClick);
}

std::vector<bool> ticks(ZEF_QtCheckedListBox* list) {
  std::vector<bool> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->ticked(i));
  return out;
}

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    owner.setWindowTitle("main");
    owner.resize(700, 340);
    owner.show();
  }
  QWidget owner;
};

// The example band list: X 3, K 1, Ka 2; entries 0 and 4 reported; zone 8.
ZEF_SettingsChoice exampleSettings() {
  ZEF_SettingsChoice c;
  c.version = 5;
  c.modelText = "AB12";
  c.bootNumber = 1046;
  auto& b = c.block;
  testsupport::putExampleBands(b);
  b[24] = 0b10001;
  b[17] = 0x80;
  b[18] = 0x08;
  return c;
}

TEST_F(Dialogs, SettingsShowsTheBandsTicksAndStoresOnOk) {
  ZEF_SettingsChoice choice = exampleSettings();
  bool ownerWasDisabled = false;
  const int result = drive(
      "settingsDialog", [&] { return ZEF_QtDialogs_runSettings(&owner, choice); },
      [&](QDialog* d) {
        ownerWasDisabled = !owner.isEnabled();
        EXPECT_EQ(d->windowTitle(), "Setting   AB12   Boot:1046");
        EXPECT_EQ(d->size(), QSize(650, 390));
        const char* labels[] = {"X1 Band10.475~10.575",  "X2 Band10.500~10.550",
                                "X3 Band10.525~10.600",  "K Band",
                                "Ka1 Band33.400~36.000", "Ka2 Band34.000~35.000"};
        for (int i = 0; i < 6; ++i) {
          auto* box = child<QCheckBox>(d, 100 + i);
          EXPECT_EQ(box->text(), labels[i]);
          EXPECT_EQ(box->geometry().topLeft(), QPoint(20, 15 + 35 * i));
          EXPECT_EQ(box->height(), 20);
          // 180 wide, or up to the next column for a label that needs it: never cut.
          EXPECT_GE(box->width(), 180);
          EXPECT_LE(box->width(), 186);
          EXPECT_LE(box->sizeHint().width(), box->width()) << labels[i];
          EXPECT_EQ(box->isChecked(), i == 0 || i == 4);
          EXPECT_TRUE(box->isVisible());
        }
        for (int id : {700, 701, 702, 705, 706, 707, 708, 709, 710, 711, 712, 716}) {
          EXPECT_FALSE(child<QWidget>(d, id)->isVisible()) << id;
        }
        EXPECT_EQ(child<QLabel>(d, 703)->text(), "Time Zone-12~11");
        auto* zone = child<QComboBox>(d, 704);
        EXPECT_EQ(zone->count(), 24);
        EXPECT_EQ(zone->itemText(0), "-12");
        EXPECT_EQ(zone->currentText(), "8");
        tick(child<QCheckBox>(d, 103));  // K Band on
        tick(child<QCheckBox>(d, 100));  // X1 off
        zone->setCurrentIndex(zone->findText("-3"));
        click(child<QPushButton>(d, 800));
      });
  EXPECT_EQ(result, kZEF_DialogConfirmed);
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(owner.isEnabled());
  ZEF_SettingsChoice want = exampleSettings();
  want.block[24] = 0b11000;
  want.block[18] = 0x1D;  // -3 in five bits
  EXPECT_EQ(choice.block, want.block);
}

TEST_F(Dialogs, SettingsCloseBoxChangesNothing) {
  ZEF_SettingsChoice choice = exampleSettings();
  const int result = drive(
      "settingsDialog", [&] { return ZEF_QtDialogs_runSettings(&owner, choice); },
      [&](QDialog* d) {
        tick(child<QCheckBox>(d, 101));
        d->close();
      });
  EXPECT_EQ(result, kZEF_DialogClosed);
  EXPECT_EQ(choice.block, exampleSettings().block);
  EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Dialogs, SettingsBandsPastTwoColumnsScrollInsteadOfOverlapping) {
  ZEF_SettingsChoice choice = exampleSettings();
  choice.block[19] = 10;
  choice.block[20] = 10;  // 10 + 10 + 1 + 2 = 23 entries
  (void)drive(
      "settingsDialog", [&] { return ZEF_QtDialogs_runSettings(&owner, choice); },
      [&](QDialog* d) {
        auto* area = d->findChild<QScrollArea*>("bandArea");
        ASSERT_NE(area, nullptr);
        std::vector<QRect> places;
        for (int i = 0; i < 23; ++i) {
          auto* box = child<QCheckBox>(d, 100 + i);
          const QRect r(box->mapTo(area->widget(), QPoint(0, 0)), box->size());
          for (const QRect& other : places) EXPECT_FALSE(r.intersects(other)) << i;
          places.push_back(r);
        }
        // The area stays left of the time zone and above OK.
        EXPECT_LE(area->geometry().right(), 400);
        EXPECT_LE(area->geometry().bottom(), 310);
        EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
        d->close();
      });
}

ZEF_ProvinceChoice provinces() {
  ZEF_ProvinceChoice c;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r)
    c.sizes[r] = static_cast<std::uint32_t>((r + 1) * 1024);
  c.limit = 40 * 1024;
  c.states[0] = c.states[1] = c.states[5] = 1;  // 1K + 2K + 6K
  return c;
}

TEST_F(Dialogs, ProvinceTicksWithinTheRoomClearAndOk) {
  ZEF_ProvinceChoice choice = provinces();
  BoxAnswerer boxes;
  const int result = drive(
      "provinceDialog", [&] { return ZEF_QtDialogs_runProvince(&owner, choice); },
      [&](QDialog* d) {
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_EQ(d->windowTitle(), "Provinces to choose");
        EXPECT_EQ(d->size(), QSize(956, 790));
        auto* beijing = child<QCheckBox>(d, 1000);
        EXPECT_EQ(beijing->text(), "beijing 1K");
        EXPECT_EQ(beijing->geometry(), QRect(706, 281, 100, 20));
        EXPECT_TRUE(beijing->isChecked());
        EXPECT_TRUE(child<QCheckBox>(d, 1005)->isChecked());
        EXPECT_FALSE(child<QCheckBox>(d, 1002)->isChecked());
        auto* info = child<QLabel>(d, 13);
        EXPECT_TRUE(info->text().endsWith("Have checked dK (9K)."));
        EXPECT_TRUE(info->text().contains("(40K)"));

        // 9K + 31K = 40K: exactly the room.
        tick(child<QCheckBox>(d, 1030));
        EXPECT_TRUE(child<QCheckBox>(d, 1030)->isChecked());
        EXPECT_TRUE(info->text().endsWith("(40K)."));
        // One more byte does not fit: undone, "error".
        tick(child<QCheckBox>(d, 1002));
        EXPECT_FALSE(child<QCheckBox>(d, 1002)->isChecked());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "error");
        EXPECT_EQ(boxes.boxes()[0].caption, "Provinces to choose");
        EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
        // Unticking gives the room back.
        tick(child<QCheckBox>(d, 1030));
        EXPECT_TRUE(info->text().endsWith("(9K)."));

        click(child<QPushButton>(d, 10));  // Clear
        EXPECT_FALSE(beijing->isChecked());
        EXPECT_TRUE(info->text().endsWith("(0K)."));
        click(child<QPushButton>(d, 11));  // OK with nothing ticked
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[1].text, "Select at least one data!");
        EXPECT_TRUE(d->isVisible());
        tick(child<QCheckBox>(d, 1033));
        click(child<QPushButton>(d, 11));
      });
  EXPECT_EQ(result, kZEF_DialogConfirmed);
  std::array<std::int32_t, 34> want{};
  want[33] = 1;
  EXPECT_EQ(choice.states, want);
  EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Dialogs, ProvinceCloseBoxLeavesTheStates) {
  ZEF_ProvinceChoice choice = provinces();
  const int result = drive(
      "provinceDialog", [&] { return ZEF_QtDialogs_runProvince(&owner, choice); },
      [&](QDialog* d) {
        click(child<QPushButton>(d, 10));
        d->close();
      });
  EXPECT_EQ(result, kZEF_DialogClosed);
  EXPECT_EQ(choice.states, provinces().states);
}

TEST_F(Dialogs, ProvinceDrawsTheMapStretchedUnderTheBoxes) {
  // A 4 x 2 map: the left half red, the right half blue.
  testsupport::TempDir dir;
  testsupport::PngPicture picture;
  picture.width = 4;
  picture.height = 2;
  picture.colorType = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      picture.samples.insert(picture.samples.end(),
                             {std::uint16_t(left ? 255 : 0), 0, std::uint16_t(left ? 0 : 255)});
    }
  }
  const auto png = testsupport::makePng(picture);
  const auto file = dir / "privince_bg.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  ZEF_ProvinceMapConfig config;
  config.cacheFile = file;
  ZEF_ProvinceMap map(config);
  ASSERT_EQ(map.init(), ZEF_ProvinceMapStart::fromCache);

  const std::vector<const ZEF_ProvinceMap*> maps = {&map, nullptr};
  for (const ZEF_ProvinceMap* shown : maps) {
    ZEF_ProvinceChoice choice = provinces();
    choice.map = shown;
    (void)drive(
        "provinceDialog", [&] { return ZEF_QtDialogs_runProvince(&owner, choice); },
        [&](QDialog* d) {
          const QImage image = d->grab().toImage();
          const QColor window = d->palette().color(QPalette::Window);
          EXPECT_EQ(image.pixelColor(5, 400), shown ? QColor(255, 0, 0) : window);
          EXPECT_EQ(image.pixelColor(950, 400), shown ? QColor(0, 0, 255) : window);
          // The halves meet at the middle, without a blend between them.
          EXPECT_EQ(image.pixelColor(477, 600), shown ? QColor(255, 0, 0) : window);
          EXPECT_EQ(image.pixelColor(478, 600), shown ? QColor(0, 0, 255) : window);
          d->close();
        });
  }
}

ZEF_DataChoice countriesAndSounds() {
  ZEF_DataChoice c;
  c.countries = {"France", "Italia", "Deutschland"};
  c.countrySizes = {30 * 1024, 20 * 1024, 10 * 1024};
  c.limit = 50 * 1024;
  c.sounds = {"Female", "Male", "FEMALE"};
  return c;
}

TEST_F(Dialogs, DataDialogWithBothLists) {
  ZEF_DataChoice choice = countriesAndSounds();
  BoxAnswerer boxes;
  int centre = 0;
  const int result = drive(
      "choiceDialog", [&] { return ZEF_QtDialogs_runData(&owner, choice); },
      [&](QDialog* d) {
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_EQ(d->windowTitle(), "Data/Sound selection");
        EXPECT_EQ(d->width(), 590);
        centre = d->geometry().center().x();
        EXPECT_EQ(child<QPushButton>(d, 12)->geometry(), QRect(195, 380, 200, 30));
        EXPECT_EQ(child<QLabel>(d, 1000)->text(), "Date selection");
        EXPECT_EQ(child<QLabel>(d, 1001)->text(), "Sound selection");
        auto* countries = child<ZEF_QtCheckedListBox>(d, 10);
        auto* sounds = child<ZEF_QtCheckedListBox>(d, 11);
        EXPECT_EQ(countries->geometry().topLeft(), QPoint(10, 30));
        EXPECT_EQ(sounds->geometry().topLeft(), QPoint(300, 30));
        EXPECT_EQ(countries->item(0)->text(), "France 30K");
        // "FEMALE" is "Female" again: two sounds, the first selected and ticked.
        ASSERT_EQ(sounds->count(), 2);
        EXPECT_EQ(sounds->currentRow(), 0);
        EXPECT_EQ(ticks(sounds), (std::vector<bool>{true, false}));

        // Clicking another sound selects it; clicking it again moves the tick.
        clickItem(sounds, 1);
        EXPECT_EQ(ticks(sounds), (std::vector<bool>{true, false}));
        clickItem(sounds, 1);
        EXPECT_EQ(ticks(sounds), (std::vector<bool>{false, true}));
        // Clicking the ticked sound leaves it ticked.
        clickItem(sounds, 1);
        EXPECT_EQ(ticks(sounds), (std::vector<bool>{false, true}));

        // OK without a country.
        click(child<QPushButton>(d, 12));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "One data item selection at least!");
        EXPECT_EQ(boxes.boxes()[0].caption, "Data/Sound selection");

        // A double click ticks an item that does not hold the caret.
        clickItem(countries, 2, true);
        EXPECT_EQ(ticks(countries), (std::vector<bool>{false, false, true}));
        // The space bar ticks the item with the caret, never clicked.
        countries->setFocus();
        countries->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(countries, Qt::Key_Space);
        EXPECT_EQ(ticks(countries), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(child<QLabel>(d, 13)->text(), "Room for data 50K, ticked 40K.");
        // 30K + 10K + 20K is past the room: undone, "error".
        clickItem(countries, 1, true);
        EXPECT_EQ(ticks(countries), (std::vector<bool>{true, false, true}));
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[1].text, "error");
        EXPECT_EQ(boxes.boxes()[1].icon, QMessageBox::Critical);
        // Typing does not search the list.
        const int caret = countries->currentRow();
        QTest::keyClick(countries, Qt::Key_D);
        EXPECT_EQ(countries->currentRow(), caret);
        click(child<QPushButton>(d, 12));
      });
  EXPECT_EQ(result, kZEF_DialogConfirmed);
  EXPECT_EQ(choice.chosenCountries, (std::vector<std::string>{"France", "Deutschland"}));
  EXPECT_EQ(choice.chosenSound, "Male");
  EXPECT_TRUE(owner.isEnabled());
  // It kept the centre it opened with (300 wide, centred on the screen).
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int openedLeft = screen.x() + (screen.width() - 300) / 2;
  EXPECT_NEAR(centre, openedLeft + 150, 1);
}

TEST_F(Dialogs, DataDialogWithSoundsOnlyAndTheCloseBox) {
  ZEF_DataChoice choice;
  choice.sounds = {"a", "b"};
  choice.chosenSound = "earlier";
  const int result = drive(
      "choiceDialog", [&] { return ZEF_QtDialogs_runData(&owner, choice); },
      [&](QDialog* d) {
        EXPECT_EQ(d->width(), 300);
        EXPECT_EQ(child<QPushButton>(d, 12)->geometry(), QRect(50, 380, 200, 30));
        EXPECT_EQ(d->findChild<QWidget*>("ctl10"), nullptr);
        EXPECT_EQ(child<ZEF_QtCheckedListBox>(d, 11)->geometry().topLeft(), QPoint(10, 30));
        EXPECT_EQ(d->findChild<QWidget*>("ctl13"), nullptr);  // no room line without countries
        d->close();
      });
  EXPECT_EQ(result, kZEF_DialogClosed);
  EXPECT_EQ(choice.chosenSound, "earlier");
}

TEST_F(Dialogs, CheckedListBoxRules) {
  QWidget parent;
  parent.resize(300, 200);
  auto* list = new ZEF_QtCheckedListBox(&parent);
  list->setGeometry(0, 0, 280, 180);
  list->addItemText("one");
  list->addItemText("inactive", 1);
  list->addItemText("three");
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  std::vector<int> changed;
  QObject::connect(list, &ZEF_QtCheckedListBox::checkChanged,
                   [&](int row) { changed.push_back(row); });

  clickItem(list, 2);  // selects, the caret comes: no tick yet
  EXPECT_EQ(ticks(list), (std::vector<bool>{false, false, false}));
  clickItem(list, 2);  // on the caret: tick
  EXPECT_EQ(ticks(list), (std::vector<bool>{false, false, true}));
  clickItem(list, 1, true);  // an inactive item is not toggled by the mouse
  clickItem(list, 1);
  EXPECT_FALSE(list->ticked(1));
  EXPECT_EQ(list->itemData(1), 1u);
  // A right press neither toggles nor moves the caret.
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, itemCentre(list, 0));
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(changed, (std::vector<int>{2}));
  // Setting the data tells the dialog.
  list->setItemData(0, kZEF_CheckTicked);
  EXPECT_EQ(changed, (std::vector<int>{2, 0}));
}

}  // namespace
