// What the windows look like beyond their controls' places: a message box
// keeps its caption whole however short its text, the read-only boxes never
// take the focus (nor show their text selected) when the buttons go off, and
// the fixed-size windows offer no maximise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

#include "app/window_layer.h"
#include "gui/qt_message_box.h"
#include "support/gui_app.h"
#include "support/hid_package.h"

namespace {

using guitest::BoxAnswerer;
using guitest::FileAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

QMessageBox* openBox() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(WindowLook, AShortBoxIsWideEnoughForItsCaption) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  const QString caption = QString::fromStdU16String(gui.app().state().titlePrefix);
  struct Seen {
    int width = 0;
    QSize minimum, maximum;
  } seen;
  BoxAnswerer boxes;
  boxes.whileOpen([&] {
    if (QMessageBox* box = openBox()) seen = {box->width(), box->minimumSize(), box->maximumSize()};
  });
  // The shortest failure text there is, under the program's caption.
  (void)gui.app().state().mainWindow->messageBox(ZEF_BoxOwner::mainWindow, u"Error  1",
                                                 gui.app().state().titlePrefix, ZEF_MB_ERROR);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, caption);
  EXPECT_GE(seen.width, ZEF_QtMessageBox_captionWidth(caption));
  // It stays a box of one size.
  EXPECT_EQ(seen.minimum, seen.maximum);
}

TEST(WindowLook, TheReadOnlyBoxesTakeNoFocusWhenTheButtonsGoOff) {
  GuiApp gui;
  ZEF_SimHidOptions paced;
  paced.paceUsbFs = true;
  gui.addHid("sim-hid:focus", paced);
  ASSERT_TRUE(gui.start());
  gui.view()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(gui.view()));
  BoxAnswerer boxes;
  FileAnswerer chooser(hidstack::buildPackage(gui.folder(), {}));
  gui.click(ZEF_ID_OPEN);
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));

  // The click gives Update the focus; the job turns every button off.
  gui.click(ZEF_ID_UPDATE);
  ASSERT_TRUE(waitFor([&] { return gui.app().state().updating.load() == 1; }));
  ASSERT_FALSE(gui.enabled(ZEF_ID_UPDATE));
  for (int id : {ZEF_ID_ONLINE_VERSION, ZEF_ID_PACKAGE_PATH}) {
    SCOPED_TRACE(id);
    auto* edit = gui.control<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
  }
  EXPECT_FALSE(gui.text(ZEF_ID_PACKAGE_PATH).isEmpty());
  ASSERT_TRUE(
      waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT) == "Update Successfully!"; }, 30000));
}

TEST(WindowLook, TheMainWindowHasOneSizeAndNoMaximise) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  EXPECT_EQ(gui.view()->minimumSize(), gui.view()->maximumSize());
  EXPECT_FALSE(gui.view()->windowFlags() & Qt::WindowMaximizeButtonHint);
}

}  // namespace
