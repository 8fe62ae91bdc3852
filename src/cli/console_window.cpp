#include "cli/console_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "cli/output.h"
#include "zef_common/str.h"

namespace {

constexpr int kBarWidth = 30;
// A terminal is redrawn at most this often, except for the last position.
constexpr double kRedrawSeconds = 0.1;
// Before this much time has passed, speed and time left are noise.
constexpr double kSettleSeconds = 0.25;

// The unit is chosen before rounding: 1536 gives "1.50 KiB/s", and 1048575, just under the next
// unit, still gives "1024.00 KiB/s".
std::string formatSpeed(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.2f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
  else if (bytesPerSecond >= 1024.0)
    std::snprintf(text, sizeof text, "%.2f KiB/s", bytesPerSecond / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  return text;
}

// Rounds to the nearest second and treats negative input as zero. 59.6 becomes "1:00" and 3725
// becomes "1:02:05"; hours appear only from 3600 seconds on.
std::string formatDuration(double seconds) {
  const auto total = static_cast<unsigned long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", total / 3600, total / 60 % 60,
                  total % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", total / 60, total % 60);
  return text;
}

}  // namespace

std::string ZEF_Console_progressLine(std::uint32_t position, std::uint32_t maximum,
                                     double bytesPerSecond, double secondsLeft, bool bar) {
  // Clamping keeps the fraction at 1 or below, so the count of '-' below cannot go negative. A
  // zero maximum gives the fraction 0 instead of a division by zero.
  const std::uint32_t clamped = std::min(position, maximum);
  const double fraction = maximum ? static_cast<double>(clamped) / maximum : 0.0;
  std::string line;
  if (bar) {
    // Rounded down, so the bar is full only at the maximum: a fraction of 0.25 gives 7.5, drawn as
    // 7 '#' and 23 '-'.
    const int filled = static_cast<int>(fraction * kBarWidth);
    line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
  } else {
    line = "progress";
  }
  char percent[16];
  // Truncated, so 100.00% means done.
  std::snprintf(percent, sizeof percent, "%6.2f%%", std::floor(fraction * 10000.0) / 100.0);
  line += std::string("  ") + percent;
  if (bytesPerSecond >= 0) line += "  " + formatSpeed(bytesPerSecond);
  if (secondsLeft >= 0) line += "  " + formatDuration(secondsLeft) + " left";
  return line;
}

ZEF_ConsoleWindow::ZEF_ConsoleWindow(std::FILE* out, bool terminal, std::function<double()> clock)
    : ZEF_ConsoleWindow(out, out, terminal, std::move(clock)) {}

ZEF_ConsoleWindow::ZEF_ConsoleWindow(std::FILE* results, std::FILE* progress, bool terminal,
                                     std::function<double()> clock)
    : results_(results), progress_(progress), terminal_(terminal), clock_(std::move(clock)) {}

std::unique_ptr<ZEF_ConsoleWindow> ZEF_ConsoleWindow::forCommand() {
  auto window = std::make_unique<ZEF_ConsoleWindow>(stdout, zef::cli::progressStream(),
                                                    zef::cli::progressIsTerminal());
  // Marks this window as the one that installed the line ender, so that the destructor of any
  // other window leaves the ender alone.
  window->sharesLine_ = true;
  // The callback holds a raw pointer to the window, so the destructor has to remove it before the
  // window is gone.
  zef::cli::setProgressLineEnder([w = window.get()] { w->finishProgress(); });
  return window;
}

ZEF_ConsoleWindow::~ZEF_ConsoleWindow() {
  // The ids are copied first because stopTimer takes timerMutex_ itself and erases from timers_,
  // which would break both the lock and this loop.
  std::vector<int> ids;
  {
    std::lock_guard lock(timerMutex_);
    for (const auto& [id, timer] : timers_) ids.push_back(id);
  }
  for (int id : ids) stopTimer(id);
  if (sharesLine_) zef::cli::setProgressLineEnder(nullptr);
  finishProgress();
}

double ZEF_ConsoleWindow::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ZEF_ConsoleWindow::setTitle(std::u16string_view text) {
  std::lock_guard lock(mutex_);
  title_ = text;
}

void ZEF_ConsoleWindow::setText(int id, std::u16string_view text) {
  std::lock_guard lock(mutex_);
  texts_[id] = text;
}

std::u16string ZEF_ConsoleWindow::text(int id) {
  std::lock_guard lock(mutex_);
  const auto it = texts_.find(id);
  return it == texts_.end() ? std::u16string() : it->second;
}

void ZEF_ConsoleWindow::setEnabled(int id, bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_[id] = enabled;
}

// A control never set counts as enabled, whereas isChecked takes an unset one as unchecked.
bool ZEF_ConsoleWindow::isEnabled(int id) {
  std::lock_guard lock(mutex_);
  const auto it = enabled_.find(id);
  return it == enabled_.end() || it->second;
}

void ZEF_ConsoleWindow::setChecked(int id, bool checked) {
  std::lock_guard lock(mutex_);
  checked_[id] = checked;
}

bool ZEF_ConsoleWindow::isChecked(int id) {
  std::lock_guard lock(mutex_);
  const auto it = checked_.find(id);
  return it != checked_.end() && it->second;
}

void ZEF_ConsoleWindow::setProgressRange(std::uint32_t maximum) {
  std::lock_guard lock(mutex_);
  // A new range starts a new piece of work; its bar is drawn over an
  // unfinished one (a finished one has ended its line already).
  maximum_ = maximum;
  position_ = 0;
  startedAt_ = now();
  // A negative time lets the next draw skip the redraw limit. barOpen_ and drawnWidth_ are kept,
  // so the new bar can blank out the rest of a longer unfinished line.
  drawnAt_ = -1;
  doneDrawn_ = false;
  // Plain lines start at the first tenth; a start at 0% says nothing.
  printedTenth_ = 0;
}

void ZEF_ConsoleWindow::setProgressPosition(std::uint32_t position) {
  std::lock_guard lock(mutex_);
  // Moving backwards within a range counts as a restart: the tenths are printed again and the end
  // can be drawn again. The start time stays that of setProgressRange.
  const bool restarted = position < position_;
  position_ = std::min(position, maximum_);
  if (restarted) {
    printedTenth_ = 0;
    doneDrawn_ = false;
  }
  // Reaching the maximum forces the draw, so the last position is shown even right after another
  // redraw.
  drawLocked(position_ >= maximum_);
}

void ZEF_ConsoleWindow::drawLocked(bool force) {
  if (progress_ == nullptr || doneDrawn_) return;
  const double t = now();
  // Limits only the terminal bar: after a draw at 5.00 s, a call at 5.05 s returns here. Plain
  // lines are limited by their tenth further down.
  if (terminal_ && !force && drawnAt_ >= 0 && t - drawnAt_ < kRedrawSeconds) return;
  const double elapsed = t - startedAt_;
  const bool done = position_ >= maximum_;
  double speed = -1;
  // The speed is the average since the range was set, not a momentary rate. It stays unknown
  // without counters or while their total is zero.
  if (counters_ && counters_->total != 0 && elapsed >= kSettleSeconds)
    speed = static_cast<double>(counters_->received.load()) / elapsed;
  double left = -1;
  // Assumes the rest goes at the average pace so far: 25 of 100 after 4 s leaves 4 * 75 / 25 = 12
  // s. The check for a position above zero also prevents a division by zero.
  if (!done && position_ > 0 && elapsed >= kSettleSeconds)
    left = elapsed * static_cast<double>(maximum_ - position_) / position_;

  if (terminal_) {
    const std::string line = ZEF_Console_progressLine(position_, maximum_, speed, left, true);
    // Spaces cover what a longer previous line left behind: after 50 characters, a line of 43 gets
    // 7 spaces. Comparing first keeps the unsigned subtraction from wrapping.
    const std::size_t pad = drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0;
    std::fprintf(progress_, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    drawnWidth_ = line.size();
    drawnAt_ = t;
    barOpen_ = true;
    if (done) {
      doneDrawn_ = true;
      finishLocked();
    }
    std::fflush(progress_);
    return;
  }
  // Widened to 64 bits because ten times a large position overflows 32 bits. A zero maximum counts
  // as finished and yields tenth 10.
  const int tenth =
      maximum_ ? static_cast<int>(static_cast<std::uint64_t>(position_) * 10 / maximum_) : 10;
  // A jump from 15% to 47% prints one line, for tenth 4; the tenths skipped get none.
  if (tenth <= printedTenth_) return;
  printedTenth_ = tenth;
  if (done) doneDrawn_ = true;
  std::fprintf(progress_, "%s\n",
               ZEF_Console_progressLine(position_, maximum_, speed, left, false).c_str());
  std::fflush(progress_);
}

// Does nothing unless a bar is open, so repeated calls add no blank lines. Resetting the width
// means the next bar needs no padding.
void ZEF_ConsoleWindow::finishLocked() {
  if (!barOpen_) return;
  std::fputc('\n', progress_);
  std::fflush(progress_);
  barOpen_ = false;
  drawnWidth_ = 0;
}

// Takes mutex_ itself, so code already holding it must call finishLocked instead; the mutex is not
// recursive.
void ZEF_ConsoleWindow::finishProgress() {
  std::lock_guard lock(mutex_);
  finishLocked();
}

// The counters are not owned and are read at later draws, so they must stay valid until replaced
// or detached with null.
void ZEF_ConsoleWindow::attachCounters(const ZEF_DownloadCounters* counters) {
  std::lock_guard lock(mutex_);
  counters_ = counters;
}

// Ends an open bar first so the message starts on its own line, then answers OK at once without
// waiting for input.
int ZEF_ConsoleWindow::messageBox(ZEF_BoxOwner, std::u16string_view text,
                                  std::u16string_view caption, int) {
  std::lock_guard lock(mutex_);
  finishLocked();
  std::fprintf(results_, "%s: %s\n", ZEF_Str_toNarrow(caption).c_str(),
               ZEF_Str_toNarrow(text).c_str());
  std::fflush(results_);
  return ZEF_BUTTON_OK;
}

// Replaces a running timer of the same id. A period of 0 is raised to 1 ms so the thread does not
// spin.
void ZEF_ConsoleWindow::startTimer(int id, std::uint32_t periodMs, std::function<void()> onTick) {
  stopTimer(id);
  auto timer = std::make_unique<Timer>();
  Timer* self = timer.get();
  const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(periodMs, 1));
  {
    // Held until the timer is stored, so the new thread cannot begin its wait before the map entry
    // exists.
    std::lock_guard lock(timerMutex_);
    timer->thread = std::thread([this, self, period, tick = std::move(onTick)] {
      std::unique_lock lock(timerMutex_);
      for (;;) {
        // The predicate ignores spurious wakeups and those meant for other timers. A true result
        // means stop; a timeout means a tick, so the first tick comes after one full period.
        if (timerWake_.wait_for(lock, period, [self] { return self->stop; })) return;
        // Unlocked during the tick, so the handler may start or stop other timers and a slow one
        // does not hold them up.
        lock.unlock();
        if (tick) tick();
        lock.lock();
      }
    });
    timers_[id] = std::move(timer);
  }
}

// Once this returns, no tick of that timer is running or will follow. An unknown id is ignored. It
// must not be called from the timer's own tick, since a thread cannot join itself.
void ZEF_ConsoleWindow::stopTimer(int id) {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(timerMutex_);
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop = true;
    // Taking ownership keeps the Timer alive for its thread, which still reads the stop flag,
    // after the map entry is erased.
    timer = std::move(it->second);
    timers_.erase(it);
  }
  // All timers wait on one condition variable, so every one is woken and only the one marked stop
  // ends.
  timerWake_.notify_all();
  // Joined without the lock, because the thread must take timerMutex_ again to see the flag;
  // holding it here would deadlock.
  if (timer->thread.joinable()) timer->thread.join();
}

// The handler fills in the choice through the reference, and its result is returned unchanged.
int ZEF_ConsoleWindow::runProvinceDialog(ZEF_ProvinceChoice& choice) {
  return onProvince ? onProvince(choice) : kZEF_DialogClosed;
}

int ZEF_ConsoleWindow::runDataDialog(ZEF_DataChoice& choice) {
  return onData ? onData(choice) : kZEF_DialogClosed;
}

int ZEF_ConsoleWindow::runSettingsDialog(ZEF_SettingsChoice& choice) {
  return onSettings ? onSettings(choice) : kZEF_DialogClosed;
}

void ZEF_ConsoleWindow::refreshStatus() {
  if (onRefresh) onRefresh();
}

// Nothing is queued: the handler has finished when this returns, and it runs on the caller's
// thread, which may be a timer's.
void ZEF_ConsoleWindow::postRefresh() { refreshStatus(); }

void ZEF_ConsoleWindow::sendRecheck() {
  if (onRecheck) onRecheck();
}
