// The machine's progress sink stamps a write's start tick and the window's
// write progress measures the time since it; both must read the same clock,
// or the caption shows a time that has nothing to do with the write.
#include <gtest/gtest.h>

#include "app/fake_window_layer.h"
#include "app/progress_display.h"
#include "app/update_job.h"
#include "machine/progress.h"

namespace {

TEST(WriteProgressClock, SinkStartTickAndCaptionShareOneClock) {
  ZEF_FakeWindowLayer window;
  ZEF_ProgressDisplay display;
  display.window = &window;  // no injected clock: the library's own
  ZEF_Progress sink;
  sink.callback = ZEF_UpdateJob_writeProgress(&display);
  sink.mode = ZEF_PROGRESS_PER_PACKAGE;

  ZEF_Progress_start(&sink, 20000);
  EXPECT_EQ(window.progressMaximum(), 10000u);
  ZEF_Progress_advance(&sink, 10000);
  EXPECT_EQ(window.progressPosition(), 5000u);

  const std::u16string caption = window.text(ZEF_ID_PROGRESS_TEXT);
  const std::u16string head = u"updating Updated 50.00%   Time ";
  ASSERT_EQ(caption.substr(0, head.size()), head);
  // A write that has just begun: seconds only, never hours or minutes.
  EXPECT_EQ(caption.find(u"Hour"), std::u16string::npos);
  EXPECT_EQ(caption.find(u"Minute"), std::u16string::npos);
  EXPECT_EQ(caption.substr(caption.size() - 6), u"Second");
}

}  // namespace
