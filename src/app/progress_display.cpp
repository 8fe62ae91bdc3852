/*
 * Turns raw counts into bar positions and captions for a download, a device write and an archive
 * extraction. In a download the data callback stores counters and moves the bar, while the caption
 * waits for the timer tick, which takes the speed from the growth since its last sample. The begin
 * call zeroes the counters and starts the timer, so it comes before the first byte. A write
 * formats its caption on each report; an extraction moves only the bar.
 */
#include "app/progress_display.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "zef_common/clock.h"
#include "zef_common/printf_format.h"
#include "zef_common/str.h"

namespace {

// Texts of the window are built in 1024-unit buffers; appending stops there.
constexpr std::size_t kTextCapacity = 1024;
// No percent shown is past 100 or below 0, and no bar past its end, whatever a count says.
constexpr std::int32_t kFullScale = 10000;

class TextBuilder {
 public:
  void append(std::u16string_view text) {
    // The text never grows past 1023 units, so this cannot go below zero; at the limit room is 0
    // and further text is dropped.
    const std::size_t room = kTextCapacity - 1 - text_.size();
    text_.append(text.substr(0, room));
  }
  void appendFormat(const char* format, ...) ZEF_PRINTF_FORMAT(2, 3) {
    char buffer[kTextCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    append(ZEF_Str_toWide(buffer));
  }
  std::u16string take() { return std::move(text_); }

 private:
  std::u16string text_;
};

// Hours and minutes are left out when zero, seconds never are: 3725 gives 1Hour2Minute5Second,
// 3600 gives 1Hour0Second and 0 gives 0Second.
void appendDuration(TextBuilder& text, std::uint32_t seconds) {
  const std::uint32_t h = seconds / 3600;
  if (h != 0) text.appendFormat("%u%s", h, "Hour");
  const std::uint32_t m = (seconds - 3600 * h) / 60;
  if (m != 0) text.appendFormat("%u%s", m, "Minute");
  text.appendFormat("%u%s", seconds - 3600 * h - 60 * m, "Second");
}

std::uint32_t nowTick(const ZEF_ProgressDisplay& display) {
  return display.now ? display.now() : ZEF_Tick_now();
}

}  // namespace

void ZEF_DownloadCounters::reset() {
  progress = 0;
  total = 0;
  received = 0;
  // Zeroed together with received: a leftover 5000 against a received of 0 would make the next
  // tick's unsigned delta wrap to 4294962296.
  lastSample = 0;
}

void ZEF_Progress_onDownload(void* user, std::int32_t progress, std::uint32_t received,
                             std::uint32_t total) {
  auto* display = static_cast<ZEF_ProgressDisplay*>(user);
  if (!display) return;
  display->counters.total = total;
  display->counters.progress = progress;
  display->counters.received = received;
  // The counter keeps the value as reported; the bar's copy is clamped before the cast, since -1
  // would otherwise become 4294967295.
  if (display->window)
    display->window->setProgressPosition(
        static_cast<std::uint32_t>(std::clamp<std::int32_t>(progress, 0, kFullScale)));
}

std::u16string ZEF_Progress_downloadText(std::int32_t progress, std::uint32_t bytesPerSecond,
                                         std::uint32_t secondsLeft) {
  // Clamping first keeps the remainder below from being negative: 1234 splits into 12 and 34, and
  // -5 reads 00.00.
  progress = std::clamp<std::int32_t>(progress, 0, kFullScale);
  TextBuilder text;
  text.append(u"Updated percent");
  text.appendFormat("\xEF\xBC\x9A%02d.%02d%% ", progress / 100, progress % 100);
  text.append(u"Speed");
  text.appendFormat("%.02fKb/s  ", static_cast<double>(bytesPerSecond) / 1024.0);
  if (secondsLeft != 0) {
    text.append(u"Remaining time");
    appendDuration(text, secondsLeft);
  }
  return text.take();
}

void ZEF_Progress_tick(ZEF_ProgressDisplay* display) {
  if (!display) return;
  ZEF_DownloadCounters& c = display->counters;
  const std::uint32_t received = c.received;
  const std::uint32_t total = c.total;
  // The timer fires once a second; the real interval is not measured.
  const std::uint32_t delta = received - c.lastSample;
  c.lastSample = received;
  // The added 1 keeps a running estimate above zero, which downloadText takes as no estimate:
  // 60000 bytes left at 10000 a second gives 7. A second without new bytes gives 0, which avoids
  // the division and drops the time part.
  const std::uint32_t secondsLeft = delta == 0 ? 0 : (total - received) / delta + 1;
  if (display->window)
    display->window->setProgressText(ZEF_Progress_downloadText(c.progress, delta, secondsLeft));
}

void ZEF_Progress_beginDownload(ZEF_ProgressDisplay* display) {
  if (!display) return;
  display->counters.reset();
  if (!display->window) return;
  display->window->setProgressRange(10000);
  display->window->setProgressPosition(0);
  // The callback holds the bare display pointer, so the display must outlive the timer, which
  // endDownload stops.
  display->window->startTimer(kZEF_DownloadTimerId, kZEF_DownloadTimerPeriodMs,
                              [display] { ZEF_Progress_tick(display); });
}

void ZEF_Progress_endDownload(ZEF_ProgressDisplay* display) {
  if (display && display->window) display->window->stopTimer(kZEF_DownloadTimerId);
}

std::u16string ZEF_Progress_writeText(std::u16string_view stepText, std::uint32_t value,
                                      std::uint32_t elapsedSeconds) {
  value = std::min<std::uint32_t>(value, kFullScale);
  TextBuilder text;
  text.append(u"updating");
  text.append(u" ");
  text.append(stepText);
  text.appendFormat("%s %u.%02u%%   %s ", "Updated", value / 100, value % 100, "Time");
  appendDuration(text, elapsedSeconds);
  return text.take();
}

void ZEF_Progress_onWrite(ZEF_ProgressDisplay* display, std::u16string_view stepText, int phase,
                          std::uint32_t value, std::uint32_t startTick) {
  if (!display || !display->window) return;
  if (phase == 0) {
    // The mask leaves 0 to 65535, enough for 10000. Phase 1 holds the bar to this value, so
    // without a phase 0 first the previous write's maximum would apply.
    display->writeMaximum = value & 0xFFFF;
    display->window->setProgressRange(display->writeMaximum);
    display->window->setProgressPosition(0);
    return;
  }
  if (phase != 1) return;
  // Unsigned difference: a tick count that wrapped in between still works.
  const std::uint32_t elapsed = (nowTick(*display) - startTick) / 1000;
  display->window->setProgressPosition(std::min(value, display->writeMaximum));
  display->window->setProgressText(ZEF_Progress_writeText(stepText, value, elapsed));
}

int ZEF_Progress_onExtract(ZEF_ProgressDisplay* display, int step, std::string_view name,
                           std::uint64_t value) {
  ZEF_ProgressView* window = display ? display->window : nullptr;
  // Saturates instead of wrapping: 5 GiB becomes 4294967295, where a plain cast would leave 1 GiB.
  const auto position = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
  switch (step) {
    case ZEF_EXTRACT_NAME: {
      // Without a dot the whole name is compared, so an entry called just KPX is taken, as is
      // a.b.kpx; a.kpx.zip is not.
      const std::size_t dot = name.rfind('.');
      const std::string_view extension =
          dot == std::string_view::npos ? name : name.substr(dot + 1);
      if (extension.size() != 3) return 0;
      for (std::size_t i = 0; i < 3; ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "kpx"[i]) return 0;
      }
      return 1;
    }
    case ZEF_EXTRACT_SIZE:
      if (window) {
        window->setProgressRange(position);
        window->setProgressPosition(0);
      }
      return 0;
    case ZEF_EXTRACT_WRITTEN:
      if (window) window->setProgressPosition(position);
      return 0;
    default:
      return 0;
  }
}
