// A fake clock that skips every pause on it, for code that pauses for a
// device or a tool: the pauses cost no real time, and the clock's now()
// tells how long they were in all. It lives as long as the process, since
// the Jieli driver keeps its configuration (and so its clock) past a test.
#pragma once

#include "zef_common/fake_clock.h"

namespace testsupport {

inline ZEF_FakeClock& skippingClock() {
  static ZEF_FakeClock* clock = [] {
    auto* made = new ZEF_FakeClock();
    made->skipWaits(true);
    return made;
  }();
  return *clock;
}

}  // namespace testsupport
