// The Qt window layer: calls from worker threads run on the GUI thread and
// the ones that need an answer wait for it; calls on the GUI thread run at
// once; after the shut-down nothing waits, so the GUI thread can wait for a
// worker that is blocked in the layer. And the message box: English button
// texts whatever translation is installed, and the pressed button's id.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/window_layer.h"
#include "gui/qt_message_box.h"
#include "gui/qt_window_layer.h"
#include "support/gui_app.h"

namespace {

using guitest::BoxAnswerer;
using guitest::GuiApp;
using guitest::waitFor;

// Runs fn on a worker thread while the GUI thread keeps serving the layer.
template <class F>
auto onWorker(F fn) {
  auto result = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(waitFor(
      [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  return result.get();
}

TEST(QtWindowLayer, AWorkersCallsRunOnTheGuiThreadAndItsQuestionsWaitForTheAnswer) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  ZEF_WindowLayer* layer = gui.app().state().mainWindow;
  const std::thread::id guiThread = std::this_thread::get_id();

  struct Seen {
    std::u16string text;
    bool enabled = true;
    bool checked = false;
    std::thread::id ranOn;
    int pressed = 0;
  };
  BoxAnswerer boxes(QStringLiteral("No"));
  const Seen seen = onWorker([layer] {
    Seen s;
    layer->setText(ZEF_ID_PACKAGE_PATH, u"/media/x/package.kpx");
    s.text = layer->text(ZEF_ID_PACKAGE_PATH);  // queued after the set: sees it
    layer->setEnabled(ZEF_ID_OPEN, false);
    s.enabled = layer->isEnabled(ZEF_ID_OPEN);
    layer->setChecked(ZEF_ID_ONLY_GPS, true);
    s.checked = layer->isChecked(ZEF_ID_ONLY_GPS);
    layer->runOnWindowThread([&s] { s.ranOn = std::this_thread::get_id(); });
    s.pressed = layer->messageBox(ZEF_BoxOwner::mainWindow, u"Go on?", u"Tarnlo", 4);
    return s;
  });
  EXPECT_EQ(seen.text, u"/media/x/package.kpx");
  EXPECT_FALSE(seen.enabled);
  EXPECT_TRUE(seen.checked);
  EXPECT_EQ(seen.ranOn, guiThread);
  EXPECT_EQ(seen.pressed, ZEF_BUTTON_NO);
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QStringLiteral("/media/x/package.kpx"));
  EXPECT_FALSE(gui.enabled(ZEF_ID_OPEN));
}

TEST(QtWindowLayer, ACallOnTheGuiThreadRunsAtOnce) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  ZEF_WindowLayer* layer = gui.app().state().mainWindow;
  bool ran = false;
  layer->runOnWindowThread([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  layer->setText(ZEF_ID_PACKAGE_PATH, u"now");
  EXPECT_EQ(gui.text(ZEF_ID_PACKAGE_PATH), QStringLiteral("now"));
  EXPECT_EQ(layer->text(ZEF_ID_PACKAGE_PATH), u"now");
  // Posting a refresh runs it later, even from here.
  layer->setText(ZEF_ID_PACKAGE_PATH, u"emptied by the refresh without a machine");
  layer->postRefresh();
  EXPECT_FALSE(gui.text(ZEF_ID_PACKAGE_PATH).isEmpty());
  EXPECT_TRUE(waitFor([&] { return gui.text(ZEF_ID_PACKAGE_PATH).isEmpty(); }));
}

// The GUI thread waits for a worker that waits for the GUI thread: after
// the shut-down the worker's call answers at once and the wait ends.
TEST(QtWindowLayer, AfterTheShutDownAWorkerBlockedOnTheGuiThreadIsLetGo) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  ZEF_WindowLayer* layer = gui.app().state().mainWindow;
  std::atomic<bool> asking{false};
  std::promise<int> answer;
  std::future<int> answered = answer.get_future();
  std::thread worker([&] {
    asking = true;
    // The GUI thread never serves this: it is busy waiting for the worker.
    ZEF_DataChoice choice;
    answer.set_value(layer->runDataDialog(choice));
  });
  while (!asking) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  static_cast<ZEF_QtWindowLayer*>(layer)->shutDown();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  worker.join();
  EXPECT_EQ(answered.get(), kZEF_DialogClosed);

  // Later calls from a worker answer at once with "nothing happened".
  const int pressed = std::async(std::launch::async, [layer] {
                        return layer->messageBox(ZEF_BoxOwner::mainWindow, u"x", u"y", 0);
                      }).get();
  EXPECT_EQ(pressed, 0);
}

TEST(QtWindowLayer, ARangeBeyondTheBarsIntIsScaled) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  ZEF_WindowLayer* layer = gui.app().state().mainWindow;
  auto* bar = gui.control<QProgressBar>(ZEF_ID_PROGRESS_BAR);
  layer->setProgressRange(4'000'000'000u);
  EXPECT_GT(bar->maximum(), 0);
  layer->setProgressPosition(2'000'000'000u);
  EXPECT_NEAR(static_cast<double>(bar->value()) / bar->maximum(), 0.5, 0.001);
  layer->setProgressPosition(4'000'000'000u);
  EXPECT_EQ(bar->value(), bar->maximum());
  layer->setProgressRange(10000);
  EXPECT_EQ(bar->maximum(), 10000);
  layer->setProgressPosition(12000);  // a write's count may run past its total
  EXPECT_EQ(bar->value(), 10000);
}

TEST(QtWindowLayer, ATimerStartedFromAWorkerTicksOnTheGuiThreadUntilStopped) {
  GuiApp gui;
  ASSERT_TRUE(gui.start());
  ZEF_WindowLayer* layer = gui.app().state().mainWindow;
  const std::thread::id guiThread = std::this_thread::get_id();
  std::atomic<int> ticks{0};
  std::atomic<bool> offThread{false};
  onWorker([&] {
    layer->startTimer(kZEF_DownloadTimerId, 10, [&] {
      if (std::this_thread::get_id() != guiThread) offThread = true;
      ++ticks;
    });
    return 0;
  });
  EXPECT_TRUE(waitFor([&] { return ticks >= 3; }));
  onWorker([&] {
    layer->stopTimer(kZEF_DownloadTimerId);
    return 0;
  });
  guitest::pump(20);
  const int stopped = ticks;
  guitest::pump(60);
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(offThread);
}

// Every text Qt would translate comes out in another language.
class Elsewhere : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* source, const char*, int) const override {
    return QStringLiteral("übersetzt ") + QString::fromUtf8(source);
  }
};

TEST(QtMessageBox, ButtonsReadInEnglishWhateverTheLanguage) {
  Elsewhere translation;
  ASSERT_TRUE(QCoreApplication::installTranslator(&translation));
  {
    // The translation is in force: a stock button shows it.
    QDialogButtonBox stock(QDialogButtonBox::Cancel);
    EXPECT_TRUE(stock.button(QDialogButtonBox::Cancel)->text().startsWith("übersetzt"));
  }
  struct Case {
    int kind;
    const char* press;
    QStringList buttons;
    int result;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {0, "OK", {"OK"}, ZEF_BUTTON_OK, QMessageBox::NoIcon},
      {0, "Escape", {"OK"}, ZEF_BUTTON_OK, QMessageBox::NoIcon},
      {16, "OK", {"OK"}, ZEF_BUTTON_OK, QMessageBox::Critical},
      {64, "OK", {"OK"}, ZEF_BUTTON_OK, QMessageBox::Information},
      {1 | 48, "Cancel", {"Cancel", "OK"}, ZEF_BUTTON_CANCEL, QMessageBox::Warning},
      {1, "Escape", {"Cancel", "OK"}, ZEF_BUTTON_CANCEL, QMessageBox::NoIcon},
      {3 | 32, "No", {"Cancel", "No", "Yes"}, ZEF_BUTTON_NO, QMessageBox::Question},
      {4, "Yes", {"No", "Yes"}, ZEF_BUTTON_YES, QMessageBox::NoIcon},
      {4, "Escape", {"No", "Yes"}, ZEF_BUTTON_NO, QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.press);
    BoxAnswerer answerer(QString::fromLatin1(c.press));
    const int pressed =
        ZEF_QtMessageBox_show(nullptr, QStringLiteral("text"), QStringLiteral("caption"), c.kind);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    QStringList shown = answerer.boxes()[0].buttons;
    shown.sort();
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(answerer.boxes()[0].icon, c.icon);
    EXPECT_EQ(answerer.boxes()[0].caption, QStringLiteral("caption"));
    EXPECT_EQ(pressed, c.result);
  }
  QCoreApplication::removeTranslator(&translation);
}

}  // namespace
