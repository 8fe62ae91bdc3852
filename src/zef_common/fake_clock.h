// A clock that moves only when told to, for tests of code that waits on
// ticks (the timer service). Waiters on it sleep until notified or until an
// advance carries the clock past their due tick; a test can also wait until
// some thread has looked at the current time and gone back to sleep. Its
// local time starts at 0 and moves on with the ticks. Told to skip waits, it
// instead jumps to each due tick a waiter asks for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "zef_common/clock.h"

class ZEF_FakeClock final : public ZEF_Clock {
 public:
  explicit ZEF_FakeClock(std::uint64_t start = 0) : now_(start) {}

  std::uint64_t now() override;
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::uint64_t due) override;
  std::uint32_t localSeconds() override;

  // On: a wait for a due tick moves the clock there and returns at once, so
  // code that pauses runs through its pauses without real time passing and
  // now() tells how long it paused in all. A wait without a due tick still
  // sleeps until notified; other waiters whose tick the jump passed wake at
  // the next advance.
  void skipWaits(bool on);

  // Moves the clock forward and wakes every waiter.
  void advance(std::uint64_t ms);
  void set(std::uint64_t tick);
  // The local time at the current tick; later ticks add whole seconds to it.
  void setLocalSeconds(std::uint32_t seconds);

  // Blocks (up to timeoutMs of real time) until `count` threads wait on this
  // clock having seen its current time. False on time-out.
  [[nodiscard]] bool waitForSleepers(int count = 1, int timeoutMs = 5000);

 private:
  struct Sleeper {
    const void* token;
    std::condition_variable* cv;
    std::mutex* mutex;
    std::uint64_t generation;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t now_;
  std::uint64_t generation_ = 0;
  bool skipWaits_ = false;
  std::uint32_t localBase_ = 0;  // local time at tick localTick_
  std::uint64_t localTick_ = 0;
  std::vector<Sleeper> sleepers_;
};
