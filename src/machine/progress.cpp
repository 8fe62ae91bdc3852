/*
 * Byte counts go in here and throttled callback calls come out. A start zeroes the counters,
 * advances add to them, and a finish forces the full value; the transfer hook maps one transfer's
 * events onto these by mode. The counters carry no lock, so calls on one sink must not overlap.
 */
#include "machine/progress.h"

#include "zef_common/clock.h"

namespace {

void notify(ZEF_Progress& sink, int event, std::uint32_t value) {
  if (sink.callback) sink.callback(sink.callbackUser, sink, event, value, sink.startTick);
}

}  // namespace

void ZEF_Progress_start(ZEF_Progress* sink, std::uint32_t total) {
  if (sink == nullptr) return;
  sink->reportedAt = 0;
  sink->done = 0;
  sink->lastValue = 0;
  sink->total = total;
  sink->startTick = ZEF_Tick_now();
  notify(*sink, ZEF_PROGRESS_START, kZEF_ProgressScale);
}

void ZEF_Progress_advance(ZEF_Progress* sink, std::uint32_t bytes) {
  // A zero total would divide by zero below.
  if (sink == nullptr || sink->total == 0) return;
  sink->done += bytes;
  const auto value = static_cast<std::uint32_t>(static_cast<std::uint64_t>(sink->done) *
                                                kZEF_ProgressScale / sink->total);
  // Widened so that a count near the top of the range cannot wrap past the step.
  if (static_cast<std::uint64_t>(sink->reportedAt) + kZEF_ProgressStep >= sink->done) return;
  sink->reportedAt = sink->done;
  // 4160 of 100000000 bytes still gives 0, so nothing is sent until a later step.
  if (value == sink->lastValue) return;
  sink->lastValue = value;
  notify(*sink, ZEF_PROGRESS_ADVANCE, value);
}

// Skips the step test, so a tail shorter than a step still reaches 10000.
void ZEF_Progress_finish(ZEF_Progress* sink) {
  if (sink == nullptr) return;
  sink->done = sink->total;
  sink->reportedAt = sink->total;
  sink->lastValue = kZEF_ProgressScale;
  notify(*sink, ZEF_PROGRESS_ADVANCE, kZEF_ProgressScale);
}

void ZEF_Progress_setStepText(ZEF_Progress* sink, std::u16string_view text) {
  if (sink == nullptr) return;
  sink->stepText.assign(text.substr(0, kZEF_ProgressStepTextCapacity));
}

bool ZEF_Progress_stopRequested(const ZEF_Progress* sink) {
  return sink != nullptr && sink->stopRequested && sink->stopRequested();
}

void ZEF_Progress_onTransfer(ZEF_Progress* sink, int event, std::uint32_t bytes,
                             std::uint32_t size) {
  if (sink == nullptr) return;
  switch (sink->mode) {
    case ZEF_PROGRESS_PER_TRANSFER:
      if (event == ZEF_TRANSFER_BEGIN) ZEF_Progress_start(sink, size);
      if (event == ZEF_TRANSFER_REPORT) ZEF_Progress_advance(sink, bytes);
      if (event == ZEF_TRANSFER_END) ZEF_Progress_finish(sink);
      break;
    case ZEF_PROGRESS_PER_PACKAGE:
      // Begin and end are ignored, since a start would zero the count running across transfers.
      if (event == ZEF_TRANSFER_REPORT) ZEF_Progress_advance(sink, bytes);
      break;
    default:
      break;
  }
}
