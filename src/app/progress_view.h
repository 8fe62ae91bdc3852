// Where a run shows its progress: the progress bar (control 103), the
// caption of the "Progress" frame (control 102) and the one-second timer
// that turns a download's counters into that caption. The Update job, the
// package download and a machine's write progress need nothing else of a
// window; the main window's layer is one, and a host that shows progress
// some other way gives its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The timer that drives the download tick.
inline constexpr int kZEF_DownloadTimerId = 1;
inline constexpr std::uint32_t kZEF_DownloadTimerPeriodMs = 1000;

class ZEF_ProgressView {
 public:
  virtual ~ZEF_ProgressView() = default;
  // Range 0..maximum, and the position in it.
  virtual void setProgressRange(std::uint32_t maximum) = 0;
  virtual void setProgressPosition(std::uint32_t position) = 0;
  virtual void setProgressText(std::u16string_view text) = 0;
  // A periodic timer; onTick runs on the view's own thread until stopTimer.
  // Starting an id that runs replaces it.
  virtual void startTimer(int id, std::uint32_t periodMs, std::function<void()> onTick) = 0;
  virtual void stopTimer(int id) = 0;
};
