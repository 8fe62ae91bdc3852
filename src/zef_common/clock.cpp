/*
 * Supplies the millisecond tick on top of steady_clock, and the local wall time as a count of
 * seconds. One clock object is built on first use, and its origin serves both directions: now
 * subtracts it, waitUntil adds it back to get a deadline. The sleep helper uses only the
 * interface, so it follows whichever clock it is given.
 */
#include "zef_common/clock.h"

#include <chrono>
#include <ctime>

#include "zef_common/date.h"

namespace {

class SteadyClock final : public ZEF_Clock {
 public:
  std::uint64_t now() override {
    auto elapsed = std::chrono::steady_clock::now() - origin_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::uint64_t due) override {
    if (due == ZEF_CLOCK_FOREVER) {
      cv.wait(lock);
      return;
    }
    std::uint64_t current = now();
    // A tick already reached returns without ever releasing the lock.
    if (current >= due) return;
    cv.wait_until(lock, origin_ + std::chrono::milliseconds(due));
  }

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace

std::uint32_t ZEF_Clock::localSeconds() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  if (!ZEF_Date_localTime(now, &local)) return static_cast<std::uint32_t>(now);
  ZEF_DateTime date;
  // tm_sec may be 60 in a leap second, which becomes 0 here.
  date.second = static_cast<std::uint8_t>(local.tm_sec % 60);
  date.minute = static_cast<std::uint8_t>(local.tm_min);
  date.hour = static_cast<std::uint8_t>(local.tm_hour);
  date.day = static_cast<std::uint8_t>(local.tm_mday);
  date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  // tm_year counts from 1900, so 2024 arrives as 124.
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  return ZEF_Date_toSeconds(date);
}

ZEF_Clock& ZEF_Clock_steady() {
  // Never destroyed: timer threads may still use it while the process exits.
  static SteadyClock* clock = new SteadyClock();
  return *clock;
}

void ZEF_Clock_sleep(ZEF_Clock& clock, std::uint64_t ms) {
  if (ms == 0) return;
  const std::uint64_t start = clock.now();
  // Compares by subtraction because the plain sum could wrap: start 1000 plus UINT64_MAX would
  // give 999, already past.
  const std::uint64_t due = ms > ZEF_CLOCK_FOREVER - 1 - start ? ZEF_CLOCK_FOREVER - 1 : start + ms;
  // Nobody notifies this one: only the clock ends the wait.
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mutex);
  while (clock.now() < due) clock.waitUntil(cv, lock, due);
}

std::uint32_t ZEF_Tick_now() { return static_cast<std::uint32_t>(ZEF_Clock_steady().now()); }
