/*
 * Drives a progress sink with hand-made byte counts, then looks at the callbacks it made and the
 * counters it kept. Values are hundredths of a percent, so 10000 is full scale. The first tests
 * call start, advance and finish directly; later ones feed transfer events, where the sink's mode
 * decides whether they add to one running count, start a count of their own or are dropped.
 */
#include "machine/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Call {
  int event;
  std::uint32_t value;
};

// A sink that records every callback.
struct Recorder {
  ZEF_Progress sink;
  std::vector<Call> calls;
  Recorder() {
    // The callback keeps a pointer to this Recorder, so use it where it was built: a copy's sink
    // would still append to the first one's calls.
    sink.callback = [this](std::uintptr_t, ZEF_Progress&, int event, std::uint32_t value,
                           std::uint32_t) {
      calls.push_back({event, value});
    };
  }
};

TEST(Progress, NullSinkIsIgnored) {
  ZEF_Progress_start(nullptr, 10);
  ZEF_Progress_advance(nullptr, 10);
  ZEF_Progress_finish(nullptr);
  ZEF_Progress_onTransfer(nullptr, ZEF_TRANSFER_BEGIN, 0, 10);
}

TEST(Progress, StartReportsFullScaleAndResets) {
  Recorder r;
  // Non-zero leftovers make the reset visible; on a fresh sink the zero checks could pass without
  // one.
  r.sink.done = 77;
  r.sink.lastValue = 12;
  ZEF_Progress_start(&r.sink, 1000);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].event, ZEF_PROGRESS_START);
  EXPECT_EQ(r.calls[0].value, 10000u);
  EXPECT_EQ(r.sink.done, 0u);
  EXPECT_EQ(r.sink.lastValue, 0u);
}

TEST(Progress, TotalZeroIgnoresAdvances) {
  Recorder r;
  ZEF_Progress_start(&r.sink, 0);
  ZEF_Progress_advance(&r.sink, 100000);
  EXPECT_EQ(r.sink.done, 0u);
  EXPECT_EQ(r.calls.size(), 1u);
}

TEST(Progress, ReportsAtMostOncePer4096Bytes) {
  Recorder r;
  ZEF_Progress_start(&r.sink, 1000000);
  r.calls.clear();
  for (int i = 0; i < 64; ++i) ZEF_Progress_advance(&r.sink, 64);  // 4096 bytes
  EXPECT_TRUE(r.calls.empty());
  // Exactly 4096 bytes are not enough, the count has to pass the step. 4160 of 1000000 bytes is
  // 41.6 hundredths, cut to 41, and the mark moves to 4160, not 4096.
  ZEF_Progress_advance(&r.sink, 64);  // 4160
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].event, ZEF_PROGRESS_ADVANCE);
  EXPECT_EQ(r.calls[0].value, 41u);
  EXPECT_EQ(r.sink.reportedAt, 4160u);

  // Up to the end: one call per passed 4096-byte step, values rising.
  while (r.sink.done + 64 <= 1000000) ZEF_Progress_advance(&r.sink, 64);
  for (std::size_t i = 1; i < r.calls.size(); ++i) {
    EXPECT_GT(r.calls[i].value, r.calls[i - 1].value);
  }
  ZEF_Progress_finish(&r.sink);
  EXPECT_EQ(r.calls.back().value, 10000u);
}

TEST(Progress, SameValueAfterAStepIsNotReportedAgain) {
  Recorder r;
  ZEF_Progress_start(&r.sink, 0xFFFFFFFF);  // 4 GiB: 4097 bytes are still 0.00 %
  r.calls.clear();
  ZEF_Progress_advance(&r.sink, 4097);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.sink.reportedAt, 4097u);
}

TEST(Progress, FinishAlwaysReportsFullScale) {
  Recorder r;
  ZEF_Progress_start(&r.sink, 0);
  ZEF_Progress_finish(&r.sink);
  EXPECT_EQ(r.calls.back().event, ZEF_PROGRESS_ADVANCE);
  EXPECT_EQ(r.calls.back().value, 10000u);
}

TEST(Progress, PackageModeCountsEveryTransferAndCanPassFullScale) {
  Recorder r;
  r.sink.mode = ZEF_PROGRESS_PER_PACKAGE;
  ZEF_Progress_start(&r.sink, 8192);
  // A transfer outside the writer's total (the main settings sector) counts too.
  ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_BEGIN, 0, 4096);
  // 192 reports of 64 bytes make 12288. The last step is passed at 8320 bytes, which is 10156 on
  // the scale for a total of 8192.
  for (int i = 0; i < 64 * 3; ++i) ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_REPORT, 64, 0);
  ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_END, 0, 0);
  EXPECT_EQ(r.sink.done, 12288u);
  EXPECT_EQ(r.sink.total, 8192u);  // begin/end of a transfer do not restart the count
  EXPECT_GT(r.calls.back().value, 10000u);

  // Finish must also restart the step: 12288 + 3840 bytes would otherwise lie 7808 past the report
  // at 8320 and cause a call.
  ZEF_Progress_finish(&r.sink);
  const std::size_t calls = r.calls.size();
  // The information query after a write (3840 bytes) stays within one step.
  for (int i = 0; i < 60; ++i) ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_REPORT, 64, 0);
  EXPECT_EQ(r.calls.size(), calls);
}

TEST(Progress, TransferModeCountsEachTransferOnItsOwn) {
  Recorder r;
  r.sink.mode = ZEF_PROGRESS_PER_TRANSFER;
  ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_BEGIN, 0, 8192);
  EXPECT_EQ(r.sink.total, 8192u);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].event, ZEF_PROGRESS_START);
  for (int i = 0; i < 128; ++i) ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_REPORT, 64, 0);
  EXPECT_EQ(r.sink.done, 8192u);
  // The reports alone bring one advance, at 4160 bytes, and 8192 is short of the next step, so the
  // full-scale value comes from the end event.
  ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_END, 0, 0);
  EXPECT_EQ(r.calls.back().value, 10000u);
}

TEST(Progress, SilentModeIgnoresTransfers) {
  for (std::int32_t mode : {std::int32_t{ZEF_PROGRESS_SILENT}, std::int32_t{7}}) {
    Recorder r;
    r.sink.mode = mode;
    // A non-zero total rules out the other reason for ignoring advances, so only the mode can keep
    // done at 0.
    r.sink.total = 100;
    ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_BEGIN, 0, 8192);
    ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_REPORT, 64, 0);
    ZEF_Progress_onTransfer(&r.sink, ZEF_TRANSFER_END, 0, 0);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.sink.done, 0u);
  }
}

TEST(Progress, StepTextIsCutToItsBuffer) {
  ZEF_Progress sink;
  ZEF_Progress_setStepText(&sink, std::u16string(300, u'x'));
  EXPECT_EQ(sink.stepText.size(), kZEF_ProgressStepTextCapacity);
}

}  // namespace
