// The Win32 window layer: calls from worker threads run on the window thread
// and the ones that need an answer wait for it; calls on the window thread
// run at once; boxes and dialogs run on the calling thread; after the
// shut-down nothing waits, so the window thread can wait for a worker that
// is blocked in the layer, in a box or in a dialog. And the message box:
// English button texts, the pressed button's id.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "app/window_layer.h"
#include "support/desktop_app.h"
#include "win32/message_box.h"
#include "win32/window_layer.h"

namespace {

using namespace win32test;

// Runs fn on a worker thread while the window thread keeps serving the layer.
template <class F>
auto onWorker(F fn) {
  auto result = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(waitFor(
      [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  return result.get();
}

template <class T>
bool ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

TEST(Win32WindowLayer, AWorkersCallsRunOnTheWindowThreadAndItsQuestionsWaitForTheAnswer) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  ZEF_WindowLayer* layer = desktop.layer();
  const DWORD windowThread = GetCurrentThreadId();

  struct Seen {
    std::u16string text;
    bool enabled = true;
    bool checked = false;
    DWORD ranOn = 0;
  };
  const Seen seen = onWorker([layer] {
    Seen s;
    layer->setText(ZEF_ID_PACKAGE_PATH, u"C:\\x\\package.kpx");
    s.text = layer->text(ZEF_ID_PACKAGE_PATH);  // queued after the set: sees it
    layer->setEnabled(ZEF_ID_OPEN, false);
    s.enabled = layer->isEnabled(ZEF_ID_OPEN);
    layer->setChecked(ZEF_ID_ONLY_GPS, true);
    s.checked = layer->isChecked(ZEF_ID_ONLY_GPS);
    layer->runOnWindowThread([&s] { s.ranOn = GetCurrentThreadId(); });
    return s;
  });
  EXPECT_EQ(seen.text, u"C:\\x\\package.kpx");
  EXPECT_FALSE(seen.enabled);
  EXPECT_TRUE(seen.checked);
  EXPECT_EQ(seen.ranOn, windowThread);
  EXPECT_EQ(textOf(desktop.control(ZEF_ID_PACKAGE_PATH)), L"C:\\x\\package.kpx");
  EXPECT_FALSE(IsWindowEnabled(desktop.control(ZEF_ID_OPEN)));
  EXPECT_EQ(SendMessageW(desktop.control(ZEF_ID_ONLY_GPS), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(Win32WindowLayer, ACallOnTheWindowThreadRunsAtOnceAndAPostedRefreshLater) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  ZEF_WindowLayer* layer = desktop.layer();
  bool ran = false;
  layer->runOnWindowThread([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  layer->setText(ZEF_ID_PACKAGE_PATH, u"now");
  EXPECT_EQ(textOf(desktop.control(ZEF_ID_PACKAGE_PATH)), L"now");
  EXPECT_EQ(layer->text(ZEF_ID_PACKAGE_PATH), u"now");
  // The refresh without a machine empties the path: posted, it runs later.
  layer->postRefresh();
  EXPECT_EQ(textOf(desktop.control(ZEF_ID_PACKAGE_PATH)), L"now");
  EXPECT_TRUE(waitFor([&] { return textOf(desktop.control(ZEF_ID_PACKAGE_PATH)).empty(); }));
  EXPECT_EQ(desktop.title(), L"tarnlo(V2.0.15)   No hardware connected!");
}

// The window thread waits for workers that wait for it (a question, a box,
// a dialog): after the shut-down each one's call answers and the wait ends.
TEST(Win32WindowLayer, AfterTheShutDownNoWorkerIsLeftWaiting) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  auto* layer = desktop.layer();

  std::atomic<DWORD> boxThread{0};
  auto box = std::async(std::launch::async, [&] {
    boxThread = GetCurrentThreadId();
    return layer->messageBox(ZEF_BoxOwner::mainWindow, u"Still there?", u"Tarnlo", MB_YESNO);
  });
  HWND shown = waitForBox(GetCurrentProcessId(), L"Tarnlo");
  ASSERT_NE(shown, nullptr);
  // Shown by the worker, in its own loop.
  EXPECT_EQ(GetWindowThreadProcessId(shown, nullptr), boxThread.load());

  auto dialog = std::async(std::launch::async, [layer] {
    ZEF_DataChoice choice;
    choice.sounds = {"Female", "Male"};
    return layer->runDataDialog(choice);
  });
  ASSERT_NE(waitForWindow(GetCurrentProcessId(), kZEF_ChoiceClass, nullptr, nullptr, 12), nullptr);

  // A question the window thread does not serve: it is busy waiting.
  auto question =
      std::async(std::launch::async, [layer] { return layer->text(ZEF_ID_PACKAGE_PATH); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ready(question));
  EXPECT_FALSE(ready(box));
  EXPECT_FALSE(ready(dialog));

  layer->shutDown();
  EXPECT_TRUE(waitFor([&] { return ready(question) && ready(box) && ready(dialog); }, 5000));
  EXPECT_EQ(question.get(), u"");
  EXPECT_EQ(box.get(), IDNO);  // the box's way out
  EXPECT_EQ(dialog.get(), kZEF_DialogClosed);

  // Later calls from a worker answer at once with "nothing happened".
  EXPECT_EQ(
      onWorker([layer] { return layer->messageBox(ZEF_BoxOwner::mainWindow, u"x", u"y", 0); }), 0);
  ZEF_SettingsChoice settings;
  settings.version = 5;
  EXPECT_EQ(onWorker([&] { return layer->runSettingsDialog(settings); }), kZEF_DialogClosed);
}

TEST(Win32WindowLayer, ARangeBeyondTheBarsIntIsScaled) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  ZEF_WindowLayer* layer = desktop.layer();
  HWND bar = desktop.control(ZEF_ID_PROGRESS_BAR);
  const auto maximum = [bar] { return SendMessageW(bar, PBM_GETRANGE, FALSE, 0); };
  const auto position = [bar] { return SendMessageW(bar, PBM_GETPOS, 0, 0); };
  layer->setProgressRange(4'000'000'000u);
  EXPECT_GT(maximum(), 0);
  layer->setProgressPosition(2'000'000'000u);
  EXPECT_NEAR(static_cast<double>(position()) / static_cast<double>(maximum()), 0.5, 0.001);
  layer->setProgressPosition(4'000'000'000u);
  EXPECT_EQ(position(), maximum());
  layer->setProgressRange(10000);
  EXPECT_EQ(maximum(), 10000);
  layer->setProgressPosition(12000);  // a write's count may run past its total
  EXPECT_EQ(position(), 10000);
}

TEST(Win32WindowLayer, ATimerStartedFromAWorkerTicksOnTheWindowThreadUntilStopped) {
  DesktopApp desktop;
  ASSERT_TRUE(desktop.start());
  ZEF_WindowLayer* layer = desktop.layer();
  const DWORD windowThread = GetCurrentThreadId();
  std::atomic<int> ticks{0};
  std::atomic<bool> offThread{false};
  onWorker([&] {
    layer->startTimer(kZEF_DownloadTimerId, 20, [&] {
      if (GetCurrentThreadId() != windowThread) offThread = true;
      ++ticks;
    });
    return 0;
  });
  EXPECT_TRUE(waitFor([&] { return ticks >= 3; }));
  onWorker([&] {
    layer->stopTimer(kZEF_DownloadTimerId);
    return 0;
  });
  pump(50);
  const int stopped = ticks;
  pump(120);
  EXPECT_EQ(ticks, stopped);
  EXPECT_FALSE(offThread);
}

// Wine's own boxes read "&Yes" and "&No": these are the program's own words.
TEST(Win32MessageBox, ButtonsReadInEnglishAndThePressedOneIsGivenBack) {
  struct Case {
    int kind;
    std::vector<int> buttons;
    int press;
  };
  const Case cases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_ICONERROR, {IDOK}, IDOK},
      {MB_ICONINFORMATION, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDNO},
      {MB_YESNO, {IDYES, IDNO}, IDYES},
  };
  const std::map<int, std::wstring> words = {
      {IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDYES, L"Yes"}, {IDNO, L"No"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto pressed = std::async(std::launch::async, [&] {
      return ZEF_Window_messageBox(nullptr, u"Text of the box", u"Caption of the box", c.kind);
    });
    HWND box = waitForBox(GetCurrentProcessId(), L"Caption of the box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), L"Text of the box");
    for (int id : c.buttons) EXPECT_EQ(textOf(GetDlgItem(box, id)), words.at(id)) << id;
    press(box, c.press);
    ASSERT_TRUE(waitFor([&] { return ready(pressed); }));
    EXPECT_EQ(pressed.get(), c.press);
  }
}

}  // namespace
