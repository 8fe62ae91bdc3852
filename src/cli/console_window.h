// The window layer of tarnlo-cli. Control texts and states are kept as a
// window would keep them, so a command can print what a control shows. The
// progress bar becomes a bar with percent, speed and time left on a
// terminal, redrawn in place, and plain lines at every tenth otherwise, on
// the progress stream (none: not drawn); message boxes become lines on the
// result stream; the download timer is a thread that ticks once a period. Dialogs are answered by
// handlers a command sets (from its options); without one a dialog counts as closed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/progress_display.h"
#include "app/window_layer.h"

// One progress line: "[#####---------------]  25.00%  1.50 MiB/s  0:12 left"
// with the bar, "progress  25.00%  1.50 MiB/s  0:12 left" without. A
// negative speed or time left is unknown and left out.
std::string ZEF_Console_progressLine(std::uint32_t position, std::uint32_t maximum,
                                     double bytesPerSecond, double secondsLeft, bool bar);

class ZEF_ConsoleWindow final : public ZEF_WindowLayer {
 public:
  // clock: seconds on a steady clock (default: the real one). One stream
  // takes both the message boxes and the progress.
  explicit ZEF_ConsoleWindow(std::FILE* out, bool terminal,
                             std::function<double()> clock = nullptr);
  // Message boxes on `results`, progress on `progress` (null: none drawn);
  // `terminal` says whether the progress stream is one.
  ZEF_ConsoleWindow(std::FILE* results, std::FILE* progress, bool terminal,
                    std::function<double()> clock = nullptr);
  // tarnlo-cli's window: boxes on stdout, progress on stderr (none with -q),
  // its bar's line ended by any other output of the program.
  [[nodiscard]] static std::unique_ptr<ZEF_ConsoleWindow> forCommand();
  ~ZEF_ConsoleWindow() override;
  ZEF_ConsoleWindow(const ZEF_ConsoleWindow&) = delete;
  ZEF_ConsoleWindow& operator=(const ZEF_ConsoleWindow&) = delete;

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
  // A console has no window thread: both run their handler at once.
  void postRefresh() override;
  void sendRecheck() override;

  // Byte counters of a running download: with them the line shows a speed.
  void attachCounters(const ZEF_DownloadCounters* counters);
  // Ends a bar that is still being drawn, so the next output starts a line.
  void finishProgress();

  std::function<int(ZEF_ProvinceChoice&)> onProvince;
  std::function<int(ZEF_DataChoice&)> onData;
  std::function<int(ZEF_SettingsChoice&)> onSettings;
  std::function<void()> onRefresh;
  std::function<void()> onRecheck;

 private:
  struct Timer {
    std::thread thread;
    bool stop = false;
  };

  void drawLocked(bool force);
  void finishLocked();
  double now() const;

  std::FILE* results_;
  std::FILE* progress_;
  bool terminal_;
  bool sharesLine_ = false;
  std::function<double()> clock_;

  std::mutex mutex_;
  std::map<int, std::u16string> texts_;
  std::map<int, bool> enabled_;
  std::map<int, bool> checked_;
  std::u16string title_;
  const ZEF_DownloadCounters* counters_ = nullptr;

  std::uint32_t maximum_ = 100;
  std::uint32_t position_ = 0;
  double startedAt_ = 0;
  double drawnAt_ = -1;
  int printedTenth_ = 0;
  bool barOpen_ = false;
  // The end of this range has been drawn: it is not drawn again.
  bool doneDrawn_ = false;
  std::size_t drawnWidth_ = 0;

  std::mutex timerMutex_;
  std::condition_variable timerWake_;
  std::map<int, std::unique_ptr<Timer>> timers_;
};
