#include "zef_common/clock.h"

#include <chrono>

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
    if (current >= due) return;
    cv.wait_until(lock, origin_ + std::chrono::milliseconds(due));
  }

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace

ZEF_Clock& ZEF_Clock_steady() {
  // Never destroyed: timer threads may still use it while the process exits.
  static SteadyClock* clock = new SteadyClock();
  return *clock;
}

std::uint32_t ZEF_Tick_now() { return static_cast<std::uint32_t>(ZEF_Clock_steady().now()); }
