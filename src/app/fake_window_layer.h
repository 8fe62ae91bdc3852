// A window layer for tests: it keeps the state a real window would show
// (titles, texts, enable and check states, the progress bar), records every
// call in order, answers message boxes and dialogs from scripts the test
// sets, and fires timers only when the test says so. Safe to call from any
// thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_layer.h"

struct ZEF_FakeCall {
  enum class Kind {
    title,
    text,
    enabled,
    checked,
    progressRange,
    progressPosition,
    messageBox,
    timerStart,
    timerStop,
    provinceDialog,
    dataDialog,
    settingsDialog,
    restoreDialog,
    refresh,
    postRefresh,
    recheck,
  };
  Kind kind;
  int id = 0;               // control, timer or message box kind
  std::u16string text;      // title, control text or message box text
  std::u16string caption;   // message box caption
  std::uint32_t value = 0;  // enable/check state, range, position, timer period
};

class ZEF_FakeWindowLayer final : public ZEF_WindowLayer {
 public:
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
  // Recorded with its row count.
  [[nodiscard]] int runRestoreDialog(ZEF_RestoreChoice& choice) override;
  void refreshStatus() override;
  // Recorded; each runs its handler (onRefresh, onRecheck) at once.
  void postRefresh() override;
  void sendRecheck() override;

  // Scripts. A box without a queued answer gives OK; a dialog without a
  // handler is closed (result 0).
  void queueButton(int button);
  std::function<int(ZEF_ProvinceChoice&)> onProvince;
  std::function<int(ZEF_DataChoice&)> onData;
  std::function<int(ZEF_SettingsChoice&)> onSettings;
  std::function<int(ZEF_RestoreChoice&)> onRestore;
  std::function<void()> onRefresh;
  std::function<void()> onRecheck;
  // Runs on every tick of a started timer, after the tick itself.
  std::function<void(int id)> onTimerTick;

  // Runs the tick of a started timer once; false when it is not running.
  [[nodiscard]] bool fireTimer(int id);
  [[nodiscard]] bool timerRunning(int id);

  std::u16string title();
  std::uint32_t progressMaximum();
  std::uint32_t progressPosition();
  std::vector<ZEF_FakeCall> calls();
  // Only the calls of one kind, in order.
  std::vector<ZEF_FakeCall> calls(ZEF_FakeCall::Kind kind);
  void clearCalls();

 private:
  void record(ZEF_FakeCall call);

  std::mutex mutex_;
  std::vector<ZEF_FakeCall> calls_;
  std::u16string title_;
  std::map<int, std::u16string> texts_;
  std::map<int, bool> enabled_;
  std::map<int, bool> checked_;
  std::uint32_t progressMaximum_ = 100;
  std::uint32_t progressPosition_ = 0;
  std::deque<int> buttons_;
  std::map<int, std::function<void()>> timers_;
};
