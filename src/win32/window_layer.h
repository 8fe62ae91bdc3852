// The Win32 window layer of the desktop program: the application code's
// calls on the main window. A call from a worker thread that needs no answer
// (a text, a state, the bar, a timer) is queued and the window is woken by a
// posted message, in order with the same thread's later calls; one that
// needs an answer (a text or state read, a refresh or re-check that must
// have run, steps on the window thread) is queued the same way and its
// thread waits on a condition variable until the window thread has run it.
// A call made on the window thread runs at once.
//
// Message boxes and the three dialogs run on the calling thread, each in a
// message loop of its own with the main window as owner (a dialog disables
// it while it runs), so the window thread keeps following the devices
// meanwhile.
//
// At the end of the run shutDown() makes every waiting and every later call
// answer at once with its "nothing happened" value (no box, no dialog, an
// empty text) and ends the boxes and dialogs open on workers, so that the
// window thread can wait for the workers without a worker waiting for it. A
// call the window thread has begun is let finish first.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "app/window_layer.h"
#include "win32/modal_set.h"

// The main window's message that runs the queued calls.
inline constexpr UINT kZEF_MsgRunCalls = WM_APP + 1;

class ZEF_Win32WindowLayer final : public ZEF_WindowLayer {
 public:
  // Made on the thread that owns the window.
  ZEF_Win32WindowLayer();
  ~ZEF_Win32WindowLayer() override;
  ZEF_Win32WindowLayer(const ZEF_Win32WindowLayer&) = delete;
  ZEF_Win32WindowLayer& operator=(const ZEF_Win32WindowLayer&) = delete;

  // The main window, once it exists; refresh and recheck run on its thread
  // (ZEF_MSG_REFRESH / refreshStatus and ZEF_MSG_RECHECK).
  void attach(HWND window);
  void setHandlers(std::function<void()> refresh, std::function<void()> recheck);
  void shutDown();
  [[nodiscard]] bool isShutDown() const;
  HWND window() const { return window_; }
  ZEF_ModalSet& modals() { return modals_; }

  // On the window thread: kZEF_MsgRunCalls, WM_TIMER, ZEF_MSG_REFRESH, ZEF_MSG_RECHECK.
  void runCalls();
  void onTimer(UINT_PTR id);
  void onRefreshMessage();
  void onRecheckMessage();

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
  void refreshStatus() override;
  void postRefresh() override;
  void sendRecheck() override;
  void runOnWindowThread(const std::function<void()>& steps) override;

 private:
  struct Call;
  bool onWindowThread() const;
  // Runs fn on the window thread and waits for it; false when the layer was
  // shut down before fn could run (fn then never runs).
  bool ask(const std::function<void()>& fn);
  // Runs fn on the window thread later (at once when called there).
  void tell(std::function<void()> fn);
  // Queues fn and wakes the window thread; false after the shut-down.
  bool enqueue(std::function<void()> fn);
  HWND control(int id) const;

  const DWORD windowThread_;
  HWND window_ = nullptr;
  std::function<void()> refresh_;
  std::function<void()> recheck_;
  ZEF_ModalSet modals_;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  bool shutDown_ = false;
  std::deque<std::function<void()>> queue_;
  bool wakePosted_ = false;

  // Window thread only.
  std::map<UINT_PTR, std::function<void()>> timers_;
  std::uint32_t barDivisor_ = 1;  // a range beyond what the bar holds is scaled down
  std::uint32_t barMaximum_ = 0;
};
