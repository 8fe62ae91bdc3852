// The window layer of the desktop program: the application code's calls on
// the main window, carried to the GUI thread. A call that needs an answer
// (a text, a state, a pressed button, a dialog result, a refresh or a
// re-check that must have run) blocks its thread until the GUI thread has
// answered; one that needs none (setting a text, a state, the bar) is
// queued and returns at once, in order with the same thread's later calls.
// A call made on the GUI thread itself runs at once, so the window's own
// handlers never wait for themselves.
//
// At the end of the run shutDown() makes every waiting and every later call
// answer at once with its "nothing happened" value (no box, no dialog, an
// empty text), so that the GUI thread can wait for the workers without a
// worker waiting for the GUI thread. A call already running on the GUI
// thread is let finish first.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/window_layer.h"

class QTimer;
class QWidget;
class ZEF_QtMainWindowView;

class ZEF_QtWindowLayer final : public QObject, public ZEF_WindowLayer {
  Q_OBJECT

 public:
  // On the GUI thread; the view may go away before the layer does.
  explicit ZEF_QtWindowLayer(ZEF_QtMainWindowView* view);
  ~ZEF_QtWindowLayer() override;

  // What ZEF_MSG_REFRESH / refreshStatus and ZEF_MSG_RECHECK run on the GUI thread.
  void setHandlers(std::function<void()> refresh, std::function<void()> recheck);
  void shutDown();

  void setTitle(std::u16string_view text) override;
  void setText(int id, std::u16string_view text) override;
  std::u16string text(int id) override;
  void setEnabled(int id, bool enabled) override;
  [[nodiscard]] bool isEnabled(int id) override;
  void setChecked(int id, bool checked) override;
  [[nodiscard]] bool isChecked(int id) override;
  void setProgressRange(std::uint32_t maximum) override;
  void setProgressPosition(std::uint32_t position) override;
  [[nodiscard]] int messageBox(ZEF_BoxOwner owner, std::u16string_view text,
                               std::u16string_view caption, int kind) override;
  void startTimer(int id, std::uint32_t periodMs, std::function<void()> onTick) override;
  void stopTimer(int id) override;
  [[nodiscard]] int runProvinceDialog(ZEF_ProvinceChoice& choice) override;
  [[nodiscard]] int runDataDialog(ZEF_DataChoice& choice) override;
  [[nodiscard]] int runSettingsDialog(ZEF_SettingsChoice& choice) override;
  [[nodiscard]] int runRestoreDialog(ZEF_RestoreChoice& choice) override;
  void refreshStatus() override;
  void postRefresh() override;
  void sendRecheck() override;
  void runOnWindowThread(const std::function<void()>& steps) override;

 private:
  struct Call;
  bool onGuiThread() const;
  // Runs fn on the GUI thread and waits for it; false when the layer was
  // shut down before fn could run (fn then never runs).
  bool ask(const std::function<void()>& fn);
  // Runs fn on the GUI thread later (at once when called there).
  void tell(std::function<void()> fn);
  QWidget* control(int id) const;

  QPointer<ZEF_QtMainWindowView> view_;
  std::function<void()> refresh_;
  std::function<void()> recheck_;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool shutDown_ = false;

  // GUI thread only.
  std::map<int, QTimer*> timers_;
  std::uint32_t barDivisor_ = 1;  // a range beyond what the bar holds is scaled down
};
