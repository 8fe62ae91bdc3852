/*
 * Checks the progress bar and its caption during a download, a write to the device and an
 * unpacking. Progress is counted in hundredths of a percent, so 10000 is full. The text functions
 * are tested alone first; the fixture then joins a ZEF_ProgressDisplay to a fake window and calls
 * the callbacks as their sources would. For a download, the callback stores counters and moves the
 * bar, while the caption changes only when the timer fires, so those tests begin the download,
 * feed counters and fire the timer in that order.
 */
#include "app/progress_display.h"

#include <gtest/gtest.h>

#include "app/fake_window_layer.h"

namespace {

struct DownloadTextCase {
  std::int32_t progress;
  std::uint32_t delta;
  std::uint32_t secondsLeft;
  const char16_t* text;
};

TEST(ProgressText, Download) {
  // Speed is the delta divided by 1024: 51200 gives 50.00 and a single byte rounds to 0.00. With
  // no seconds left the whole remaining-time part is dropped.
  const DownloadTextCase cases[] = {
      {1234, 51200, 18, u"Updated percent：12.34% Speed50.00Kb/s  Remaining time18Second"},
      {5, 0, 0, u"Updated percent：00.05% Speed0.00Kb/s  "},
      {10000, 1536, 0, u"Updated percent：100.00% Speed1.50Kb/s  "},
      // Minutes are left out when 0, seconds never.
      {0, 1, 3600, u"Updated percent：00.00% Speed0.00Kb/s  Remaining time1Hour0Second"},
      {0, 1, 3725, u"Updated percent：00.00% Speed0.00Kb/s  Remaining time1Hour2Minute5Second"},
      {0, 1, 60, u"Updated percent：00.00% Speed0.00Kb/s  Remaining time1Minute0Second"},
      // Held within 0..100 whatever the counters say.
      {10001, 0, 0, u"Updated percent：100.00% Speed0.00Kb/s  "},
      {-5, 0, 0, u"Updated percent：00.00% Speed0.00Kb/s  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_EQ(ZEF_Progress_downloadText(c.progress, c.delta, c.secondsLeft), c.text);
  }
}

struct WriteTextCase {
  const char16_t* step;
  std::uint32_t value;
  std::uint32_t elapsed;
  const char16_t* text;
};

TEST(ProgressText, Write) {
  // Unlike the download text, the percentage has no leading zero (0.05, not 00.05) and a time of 0
  // is still shown. 7322 seconds split into 2 hours, 2 minutes and 2 seconds.
  const WriteTextCase cases[] = {
      {u"", 1234, 0, u"updating Updated 12.34%   Time 0Second"},
      {u"", 1234, 65, u"updating Updated 12.34%   Time 1Minute5Second"},
      {u"", 10000, 7322, u"updating Updated 100.00%   Time 2Hour2Minute2Second"},
      {u"boot", 5, 3600, u"updating bootUpdated 0.05%   Time 1Hour0Second"},
      // A writer's count that runs past its total reads as done, not as 102.63%.
      {u"", 10263, 5, u"updating Updated 100.00%   Time 5Second"},
      {u"", 0xFFFFFFFFu, 5, u"updating Updated 100.00%   Time 5Second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(ZEF_Progress_writeText(c.step, c.value, c.elapsed), c.text);
  }
}

TEST(ProgressText, LongStepTextIsCutAtTheBuffer) {
  const std::u16string step(3000, u's');
  const std::u16string text = ZEF_Progress_writeText(step, 1, 1);
  // The step alone is longer than the limit, so the result has to stop at 1023 units.
  EXPECT_EQ(text.size(), 1023u);
}

class ProgressDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { display_.window = &window_; }
  // Declared before display_, which points to it, so the window is destroyed last.
  ZEF_FakeWindowLayer window_;
  ZEF_ProgressDisplay display_;
};

TEST_F(ProgressDisplayTest, DownloadCallbackStoresCountersAndMovesTheBar) {
  ZEF_Progress_onDownload(&display_, 1234, 123400, 1000000);
  EXPECT_EQ(display_.counters.progress, 1234);
  EXPECT_EQ(display_.counters.received, 123400u);
  EXPECT_EQ(display_.counters.total, 1000000u);
  EXPECT_EQ(window_.progressPosition(), 1234u);
  ZEF_Progress_onDownload(nullptr, 1, 1, 1);  // no display: nothing happens
}

TEST_F(ProgressDisplayTest, TickSamplesOncePerSecond) {
  ZEF_Progress_beginDownload(&display_);
  EXPECT_EQ(window_.progressMaximum(), 10000u);
  EXPECT_EQ(window_.progressPosition(), 0u);
  ASSERT_TRUE(window_.timerRunning(kZEF_DownloadTimerId));
  const auto starts = window_.calls(ZEF_FakeCall::Kind::timerStart);
  ASSERT_EQ(starts.size(), 1u);
  // The timer's interval in milliseconds. The tick takes the bytes since the last one as the speed
  // per second, so another interval would make the caption wrong.
  EXPECT_EQ(starts[0].value, 1000u);

  // The first tick counts everything received so far as one second's worth.
  display_.counters.lastSample = 0;
  ZEF_Progress_onDownload(&display_, 1234, 123400, 1000000);
  ASSERT_TRUE(window_.fireTimer(kZEF_DownloadTimerId));
  // 123400 / 1024 is 120.51. The 876600 bytes left take 7.1 seconds at that rate, shown as 8.
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT),
            u"Updated percent：12.34% Speed120.51Kb/s  Remaining time8Second");
  // 51200 more bytes: the example of the caption.
  ZEF_Progress_onDownload(&display_, 1746, 174600, 1000000);
  ASSERT_TRUE(window_.fireTimer(kZEF_DownloadTimerId));
  // 174600 - 123400 is 51200 bytes for this second. The 825400 left take 16.1 seconds, shown as
  // 17.
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT),
            u"Updated percent：17.46% Speed50.00Kb/s  Remaining time17Second");
  // Nothing since: no speed, no time left.
  ASSERT_TRUE(window_.fireTimer(kZEF_DownloadTimerId));
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT), u"Updated percent：17.46% Speed0.00Kb/s  ");

  ZEF_Progress_endDownload(&display_);
  EXPECT_FALSE(window_.timerRunning(kZEF_DownloadTimerId));
}

TEST_F(ProgressDisplayTest, BeginZeroesTheCounters) {
  display_.counters.progress = 5;
  display_.counters.total = 6;
  display_.counters.received = 7;
  display_.counters.lastSample = 8;
  // A lastSample left from an earlier download would be subtracted from the new count at the first
  // tick and give a false speed.
  ZEF_Progress_beginDownload(&display_);
  EXPECT_EQ(display_.counters.progress, 0);
  EXPECT_EQ(display_.counters.total, 0u);
  EXPECT_EQ(display_.counters.received, 0u);
  EXPECT_EQ(display_.counters.lastSample, 0u);
  ZEF_Progress_endDownload(&display_);
}

TEST_F(ProgressDisplayTest, WriteProgressUsesTheInjectedClock) {
  std::uint32_t now = 0;
  // Captured by reference, so each later assignment to `now` moves the display's clock.
  display_.now = [&now] { return now; };
  window_.setProgressText(u"before");
  // A third argument of 0 announces the range: the value becomes the bar's maximum and the caption
  // stays as it was. With 1 the value is the progress, and the last argument is the tick count at
  // which the write started.
  ZEF_Progress_onWrite(&display_, u"", 0, 0x12710, 0);
  EXPECT_EQ(window_.progressMaximum(), 0x2710u);  // the low 16 bits
  EXPECT_EQ(window_.progressPosition(), 0u);
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT), u"before");

  now = 66000;
  ZEF_Progress_onWrite(&display_, u"", 1, 1234, 1000);
  EXPECT_EQ(window_.progressPosition(), 1234u);
  // 66000 - 1000 is 65000 ms, hence 1 minute 5 seconds.
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT), u"updating Updated 12.34%   Time 1Minute5Second");

  // A tick count that wrapped since the start still gives the right time.
  now = 4000;
  // In 32-bit unsigned arithmetic 4000 - 0xFFFFF000 is 8096 ms, shown as 8 seconds. A wider or
  // signed subtraction would break this.
  ZEF_Progress_onWrite(&display_, u"", 1, 10000, 0xFFFFF000u);
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT), u"updating Updated 100.00%   Time 8Second");
}

TEST_F(ProgressDisplayTest, AWriteCountPastItsTotalHoldsTheBarAtItsEnd) {
  display_.now = [] { return 0u; };
  ZEF_Progress_onWrite(&display_, u"", 0, 10000, 0);
  ZEF_Progress_onWrite(&display_, u"", 1, 10263, 0);
  EXPECT_EQ(window_.progressMaximum(), 10000u);
  EXPECT_EQ(window_.progressPosition(), 10000u);
  EXPECT_EQ(window_.text(ZEF_ID_PROGRESS_TEXT), u"updating Updated 100.00%   Time 0Second");
  // A smaller range is held the same way.
  ZEF_Progress_onWrite(&display_, u"", 0, 500, 0);
  ZEF_Progress_onWrite(&display_, u"", 1, 900, 0);
  EXPECT_EQ(window_.progressPosition(), 500u);

  // The last write left a range of 500, yet a download is held at its own full count of 10000.
  ZEF_Progress_onDownload(&display_, 10400, 104, 100);
  EXPECT_EQ(window_.progressPosition(), 10000u);
}

struct ExtractNameCase {
  const char* name;
  int taken;
};

TEST_F(ProgressDisplayTest, ExtractHookTakesKpxEntries) {
  // The end of the name decides, in either case of letters and even without a dot; "kpx" earlier
  // in the name does not count. 1 tells the unpacker's hook call that the entry is taken.
  const ExtractNameCase cases[] = {
      {"/data.kpx", 1}, {"/data..KPX", 1},  {"kpx", 1},      {"/data.kpx.bak", 0},
      {"/data.kp", 0},  {"/readme.txt", 0}, {"/kpxfile", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZEF_Progress_onExtract(&display_, ZEF_EXTRACT_NAME, c.name, 0), c.taken);
  }
}

TEST_F(ProgressDisplayTest, ExtractHookFollowsLargeEntries) {
  EXPECT_EQ(ZEF_Progress_onExtract(&display_, ZEF_EXTRACT_SIZE, {}, 200000), 0);
  // Here the size is used whole, not cut to 16 bits as a write's range is; 200000 would otherwise
  // become 3392.
  EXPECT_EQ(window_.progressMaximum(), 200000u);
  EXPECT_EQ(window_.progressPosition(), 0u);
  EXPECT_EQ(ZEF_Progress_onExtract(&display_, ZEF_EXTRACT_WRITTEN, {}, 150000), 0);
  EXPECT_EQ(window_.progressPosition(), 150000u);
  // Without a display the hook still answers 0, the same as for a handled message.
  EXPECT_EQ(ZEF_Progress_onExtract(nullptr, ZEF_EXTRACT_WRITTEN, {}, 1), 0);
}

}  // namespace
