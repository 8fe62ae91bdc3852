#include "zef_common/fake_clock.h"

#include <algorithm>
#include <chrono>

std::uint64_t ZEF_FakeClock::now() {
  std::lock_guard guard(mutex_);
  return now_;
}

std::uint32_t ZEF_FakeClock::localSeconds() {
  std::lock_guard guard(mutex_);
  const std::uint64_t elapsed = now_ >= localTick_ ? (now_ - localTick_) / 1000 : 0;
  return static_cast<std::uint32_t>(localBase_ + elapsed);
}

void ZEF_FakeClock::setLocalSeconds(std::uint32_t seconds) {
  std::lock_guard guard(mutex_);
  localBase_ = seconds;
  localTick_ = now_;
}

void ZEF_FakeClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                              std::uint64_t due) {
  const char token = 0;
  {
    // Checking the due tick and registering happen under one lock, so an
    // advance either is seen here or finds this sleeper to wake.
    std::lock_guard guard(mutex_);
    if (due != ZEF_CLOCK_FOREVER && now_ >= due) return;
    if (due != ZEF_CLOCK_FOREVER && skipWaits_) {
      now_ = due;
      ++generation_;
      return;
    }
    sleepers_.push_back({&token, &cv, lock.mutex(), generation_});
    changed_.notify_all();
  }
  cv.wait(lock);
  std::lock_guard guard(mutex_);
  auto it = std::find_if(sleepers_.begin(), sleepers_.end(),
                         [&](const Sleeper& s) { return s.token == &token; });
  if (it != sleepers_.end()) sleepers_.erase(it);
}

void ZEF_FakeClock::skipWaits(bool on) {
  std::lock_guard guard(mutex_);
  skipWaits_ = on;
}

void ZEF_FakeClock::advance(std::uint64_t ms) {
  std::vector<Sleeper> toWake;
  {
    std::lock_guard guard(mutex_);
    now_ += ms;
    ++generation_;
    toWake = sleepers_;
  }
  // Taking each sleeper's own mutex makes sure it is inside its wait before
  // the notification goes out; it holds that mutex from its check until then.
  for (const Sleeper& s : toWake) {
    { std::lock_guard sleeperLock(*s.mutex); }
    s.cv->notify_all();
  }
}

void ZEF_FakeClock::set(std::uint64_t tick) {
  std::uint64_t current = now();
  advance(tick > current ? tick - current : 0);
}

bool ZEF_FakeClock::waitForSleepers(int count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::count_if(sleepers_.begin(), sleepers_.end(),
                         [&](const Sleeper& s) { return s.generation == generation_; }) >= count;
  });
}
