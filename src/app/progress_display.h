// The progress display of the main window: the download counters and the
// one-second tick that turns them into percent, speed and time left; the
// callback through which a machine reports a write; the hook through which
// the archive extraction reports. All of them move the progress bar and
// write the caption of the "Progress" frame through the progress view. The
// texts themselves are pure functions, so they can be checked on their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/progress_view.h"

// Written by the download callback on the download's thread and read by the
// tick on the window thread: each field is one 32-bit store or load.
struct ZEF_DownloadCounters {
  std::atomic<std::int32_t> progress{0};     // ten-thousandths, 0..10000
  std::atomic<std::uint32_t> total{0};       // the answer's Content-length
  std::atomic<std::uint32_t> received{0};    // bytes so far
  std::atomic<std::uint32_t> lastSample{0};  // received at the previous tick; the tick's own

  void reset();
};

struct ZEF_ProgressDisplay {
  // Where the bar and caption show; null: nowhere.
  ZEF_ProgressView* window = nullptr;
  ZEF_DownloadCounters counters;
  // The millisecond tick the write progress measures elapsed time with; it
  // must count on the same clock as the start ticks the machines' progress
  // sink reports. Empty: ZEF_Tick_now.
  std::function<std::uint32_t()> now;
  // The bar's maximum the current write opened with; its position is held
  // there. Written and read on the write's thread.
  std::uint32_t writeMaximum = 10000;
  // Ends every download that reports here once a stop is asked for (the
  // program is closing); no stop state: never.
  std::stop_token stop;
};

// Download callback for ZEF_Http_get; user is the ZEF_ProgressDisplay.
void ZEF_Progress_onDownload(void* user, std::int32_t progress, std::uint32_t received,
                             std::uint32_t total);
// One second of a download: samples the counters and writes the caption.
void ZEF_Progress_tick(ZEF_ProgressDisplay* display);
// "Updated percent：12.34% Speed50.00Kb/s  Remaining time18Second"; no time
// part when secondsLeft is 0. The percent is held within 0..100.
std::u16string ZEF_Progress_downloadText(std::int32_t progress, std::uint32_t bytesPerSecond,
                                         std::uint32_t secondsLeft);
// Bar range 0..10000 and position 0, counters zeroed, the download timer
// started with the tick: what every download does before its first byte.
void ZEF_Progress_beginDownload(ZEF_ProgressDisplay* display);
void ZEF_Progress_endDownload(ZEF_ProgressDisplay* display);

// Write progress of a machine. Phase 0 opens a write (value: the bar's
// maximum, its low 16 bits); phase 1 reports value in ten-thousandths, with
// the time since startTick in the caption. A writer's count may run past its
// total (what it sends besides the data): the bar then stays at its end.
void ZEF_Progress_onWrite(ZEF_ProgressDisplay* display, std::u16string_view stepText, int phase,
                          std::uint32_t value, std::uint32_t startTick);
// "updating Updated 12.34%   Time 1Minute5Second" (with an empty step text);
// a value past 10000 reads 100.00%.
std::u16string ZEF_Progress_writeText(std::u16string_view stepText, std::uint32_t value,
                                      std::uint32_t elapsedSeconds);

// Extraction hook steps.
enum ZEF_ExtractStep : int {
  ZEF_EXTRACT_NAME = 0,     // is this entry the package? 1 = take it
  ZEF_EXTRACT_SIZE = 1,     // the taken entry's uncompressed size
  ZEF_EXTRACT_WRITTEN = 2,  // bytes written so far
};
// ZEF_EXTRACT_NAME looks at name (UTF-8) only, the other steps at value.
// Returns 1 only for a name whose text after the last "." is "kpx" in any
// case.
// Bound with a display it serves as the zip extraction's ZEF_ExtractHook.
[[nodiscard]] int ZEF_Progress_onExtract(ZEF_ProgressDisplay* display, int step,
                                         std::string_view name, std::uint64_t value);
