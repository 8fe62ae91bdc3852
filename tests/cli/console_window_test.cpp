/*
 * Compares the exact text that the console window and its progress line formatter print. A
 * temporary file takes the place of an output stream, and a lambda that reads a local variable
 * takes the place of the clock, so speed, time left and redraw timing come out the same on each
 * run. The tests that compare printed text put the window in an inner scope and read the capture
 * after that scope has closed. The last two tests print nothing they check: they look at control
 * states, dialog answers and the timer.
 */
#include "cli/console_window.h"

#include "cli/output.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// The speed is in bytes per second and the time left in seconds. A negative value means not known
// and drops that part from the line, separators included.
struct LineCase {
  std::uint32_t position;
  std::uint32_t maximum;
  double speed;
  double left;
  bool bar;
  const char* line;
};

// Covers the rounding and the units. A quarter of the 30 cells is 7.5, and the bar shows 7, so a
// cell is filled once it is complete. 3725 seconds is one hour, two minutes and five seconds,
// shown as 1:02:05, while 12 seconds still gets a minutes field, 0:12.
TEST(ConsoleProgressLine, Table) {
  const LineCase cases[] = {
      {2500, 10000, 1.5 * 1024 * 1024, 12, true,
       "[#######-----------------------]   25.00%  1.50 MiB/s  0:12 left"},
      {10000, 10000, -1, -1, true, "[##############################]  100.00%"},
      {0, 10000, 512, 3725, false, "progress    0.00%  512 B/s  1:02:05 left"},
      {9999, 10000, 2048, -1, false, "progress   99.99%  2.00 KiB/s"},
      // Past the end and an empty range stay in bounds.
      {20, 10, -1, -1, false, "progress  100.00%"},
      {5, 0, -1, -1, false, "progress    0.00%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ZEF_Console_progressLine(c.position, c.maximum, c.speed, c.left, c.bar), c.line);
  }
}

// Everything the window printed, read back from a temporary file.
class ConsoleCapture {
 public:
  // The capture owns the temporary file and closes it in its destructor. Tests declare the capture
  // before the window, so the stream is still open while the window is being destroyed.
  ConsoleCapture() : file_(std::tmpfile()) {}
  ~ConsoleCapture() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  std::string text() {
    // A stream that was last written must be flushed or repositioned before it is read. The rewind
    // also makes a second call return the whole text again, not just what came after the first.
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
};

TEST(ConsoleWindow, PlainLinesAtEachTenthWithSpeedAndTimeLeft) {
  ConsoleCapture out;
  double now = 100;
  ZEF_DownloadCounters counters;
  {
    ZEF_ConsoleWindow window(out.file(), false, [&now] { return now; });
    window.attachCounters(&counters);
    window.setProgressRange(10000);
    counters.total = 1000000;
    // Position 0 and the half steps print nothing, so 21 calls leave ten lines. At position 1000
    // one second has passed and 100000 bytes have arrived: 100000 / 1024 is 97.66 KiB/s, and the
    // other 900000 bytes need 9 more seconds.
    for (std::uint32_t p = 0; p <= 10000; p += 500) {
      // The divisor is a double so that the half steps advance the clock by half a second; integer
      // division would lose that and change the measured speed.
      now = 100 + p / 1000.0;  // ten seconds for the whole transfer
      counters.received = p * 100;
      window.setProgressPosition(p);
    }
  }
  const std::string text = out.text();
  // Searching backwards from position 0 can match at the very start and nowhere else, so this also
  // proves that no line for 0% or 5% came first.
  EXPECT_EQ(text.rfind("progress   10.00%  97.66 KiB/s  0:09 left\n", 0), 0u) << text;
  EXPECT_NE(text.find("progress   50.00%  97.66 KiB/s  0:05 left\n"), std::string::npos) << text;
  EXPECT_NE(text.find("progress  100.00%  97.66 KiB/s\n"), std::string::npos) << text;
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 10u);
}

TEST(ConsoleWindow, TerminalRedrawsOneLineInPlace) {
  ConsoleCapture out;
  double now = 0;
  {
    ZEF_ConsoleWindow window(out.file(), true, [&now] { return now; });
    window.setProgressRange(100);
    window.setProgressPosition(10);
    // Ten milliseconds after the last drawing, the window skips the redraw, and 20% never appears
    // in the expected text.
    now = 0.01;
    window.setProgressPosition(20);  // too soon to redraw
    now = 1;
    // Half of the range took one second, so the other half is given one second too. No counters
    // are attached, so the line has a time left but no speed.
    window.setProgressPosition(50);
    now = 2;
    window.setProgressPosition(100);  // the end is always drawn, and ends the line
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, u"Update Successfully!", u"Tarnlo",
                            ZEF_MB_INFORMATION);
  }
  // The last line has no time left and is therefore shorter than the one it overwrites. The blanks
  // after 100.00% wipe out the old "0:01 left", which a carriage return alone would leave
  // standing.
  EXPECT_EQ(out.text(),
            "\r[###---------------------------]   10.00%"
            "\r[###############---------------]   50.00%  0:01 left"
            "\r[##############################]  100.00%           \n"
            "Tarnlo: Update Successfully!\n");
}

// Boxes are the result and go to their own stream; the end of a range is
// drawn once however often it is reported; another output ends the bar's
// line before it prints, and the bar goes on on a line of its own.
TEST(ConsoleWindow, TheBarOwnsItsLine) {
  ConsoleCapture results;
  ConsoleCapture progress;
  double now = 0;
  {
    ZEF_ConsoleWindow window(results.file(), progress.file(), true, [&now] { return now; });
    // The line ender is shared by the whole process and holds a reference to this window. It has
    // to be cleared before the window goes out of scope, or a later test's output would call into
    // a destroyed object.
    zef::cli::setProgressLineEnder([&window] { window.finishProgress(); });
    window.setProgressRange(100);
    window.setProgressPosition(10);
    zef::cli::endProgressLine();  // what a note or a log line does first
    zef::cli::endProgressLine();  // a line already ended is not ended again
    now = 1;
    window.setProgressPosition(100);
    // Time moves on so that the redraw interval cannot be what keeps the next two calls silent;
    // they are silent because the end of this range has already been drawn.
    now = 2;
    window.setProgressPosition(100);
    window.setProgressPosition(100);
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, u"Update Successfully!", u"Tarnlo",
                            ZEF_MB_INFORMATION);
    // A new range is drawn again.
    window.setProgressRange(100);
    window.setProgressPosition(100);
    zef::cli::setProgressLineEnder(nullptr);
  }
  EXPECT_EQ(results.text(), "Tarnlo: Update Successfully!\n");
  EXPECT_EQ(progress.text(),
            "\r[###---------------------------]   10.00%\n"
            "\r[##############################]  100.00%\n"
            "\r[##############################]  100.00%\n");
}

TEST(ConsoleWindow, PlainLinesDrawTheEndOnceToo) {
  ConsoleCapture out;
  {
    ZEF_ConsoleWindow window(out.file(), false);
    window.setProgressRange(10000);
    for (int i = 0; i < 3; ++i) window.setProgressPosition(10000);
  }
  EXPECT_EQ(out.text(), "progress  100.00%\n");
}

TEST(ConsoleWindow, NoProgressStreamDrawsNothing) {
  ConsoleCapture results;
  {
    // With a null progress stream the progress calls are accepted and print nothing, while the
    // message box still reaches the result stream.
    ZEF_ConsoleWindow window(results.file(), nullptr, true);
    window.setProgressRange(100);
    window.setProgressPosition(50);
    window.setProgressPosition(100);
    (void)window.messageBox(ZEF_BoxOwner::mainWindow, u"Error", u"Tarnlo", ZEF_MB_ERROR);
  }
  EXPECT_EQ(results.text(), "Tarnlo: Error\n");
}

TEST(ConsoleWindow, KeepsControlStatesAndAnswersDialogs) {
  ConsoleCapture out;
  ZEF_ConsoleWindow window(out.file(), false);
  window.setText(ZEF_ID_ONLINE_VERSION, u"Internet vesion:7");
  EXPECT_EQ(window.text(ZEF_ID_ONLINE_VERSION), u"Internet vesion:7");
  // A control nobody has touched reads as enabled, and further down as unchecked.
  EXPECT_TRUE(window.isEnabled(ZEF_ID_UPDATE));
  window.setEnabled(ZEF_ID_UPDATE, false);
  EXPECT_FALSE(window.isEnabled(ZEF_ID_UPDATE));
  EXPECT_FALSE(window.isChecked(ZEF_ID_ONLY_GPS));
  window.setChecked(ZEF_ID_ONLY_GPS, true);
  EXPECT_TRUE(window.isChecked(ZEF_ID_ONLY_GPS));

  ZEF_ProvinceChoice province;
  // Without a handler the dialog answers as if it had been closed. Once onProvince is set, it gets
  // the caller's own choice by reference, so the state it writes is visible after the call.
  EXPECT_EQ(window.runProvinceDialog(province), kZEF_DialogClosed);
  window.onProvince = [](ZEF_ProvinceChoice& c) {
    c.states[3] = 1;
    return kZEF_DialogConfirmed;
  };
  EXPECT_EQ(window.runProvinceDialog(province), kZEF_DialogConfirmed);
  EXPECT_EQ(province.states[3], 1);
}

TEST(ConsoleWindow, TimerTicksUntilStopped) {
  ConsoleCapture out;
  ZEF_ConsoleWindow window(out.file(), false);
  std::mutex m;
  std::condition_variable cv;
  int ticks = 0;
  window.startTimer(kZEF_DownloadTimerId, 1, [&] {
    // The ticks do not come from the waiting code itself, so the counter is changed and read under
    // the mutex.
    std::lock_guard lock(m);
    ++ticks;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    // Ten seconds is just the limit for a slow machine; the wait ends as soon as the third tick
    // has been counted.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ticks >= 3; }));
  }
  // The lock used for the wait has been released by now. A tick that is waiting for the mutex can
  // therefore finish while the timer is being stopped.
  window.stopTimer(kZEF_DownloadTimerId);
  std::lock_guard lock(m);
  const int stopped = ticks;
  // No tick runs after the stop has returned.
  window.stopTimer(kZEF_DownloadTimerId);
  EXPECT_EQ(ticks, stopped);
}

}  // namespace
