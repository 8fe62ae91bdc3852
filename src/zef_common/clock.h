// The millisecond tick that timers and time-outs count in, behind an
// interface so the timer service can run on a fake clock in tests. Ticks are
// 64-bit and start near zero, so they do not wrap while a program runs;
// ZEF_Tick_now keeps the 32-bit wrapping tick for code that stores one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A due tick that is never reached: wait until notified.
inline constexpr std::uint64_t ZEF_CLOCK_FOREVER = UINT64_MAX;

class ZEF_Clock {
 public:
  virtual ~ZEF_Clock() = default;
  virtual std::uint64_t now() = 0;
  // Called with `lock` held on `cv`'s mutex. Returns when cv is notified, when
  // the clock reaches `due` (at once when it already has), or spuriously; the
  // caller re-checks its state either way.
  virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         std::uint64_t due) = 0;
  // The local wall time as seconds since 1970, read as if it were UTC: the
  // form of the stamps that packages and devices carry.
  virtual std::uint32_t localSeconds();
};

// std::chrono::steady_clock in milliseconds since the first use, and the
// system's local time.
ZEF_Clock& ZEF_Clock_steady();

// Returns once `ms` milliseconds of the clock have passed: a pause that a
// test can run on a fake clock.
void ZEF_Clock_sleep(ZEF_Clock& clock, std::uint64_t ms);

// Milliseconds of the steady clock, wrapping at 2^32.
std::uint32_t ZEF_Tick_now();
