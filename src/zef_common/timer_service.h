// Timers: one timer thread keeps the timers ordered by due tick and sleeps
// until the earliest one; each due timer goes to a worker pool that runs
// its callback. Timers with equal due ticks fire in the order they were
// started. A periodic timer's next due tick counts from the end of its
// callback. A cancelled timer stays in the order until its due tick and is
// then dropped without its callback; one whose callback is running finishes
// that call and is not rescheduled.
//
// The program uses one service, started by ZEF_TimerService_init and kept
// until the process ends; tests make their own over a fake clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zef_common/clock.h"
#include "zef_common/worker_pool.h"

struct ZEF_Timer;
using ZEF_TimerPtr = std::shared_ptr<ZEF_Timer>;
using ZEF_TimerCallback = std::function<void(ZEF_Timer& timer)>;

// The service keeps its own reference while the timer is pending or firing;
// a holder's handle stays valid (cancelling it then does nothing) after the
// last firing.
struct ZEF_Timer {
  bool oneShot = true;
  std::uint32_t interval = 1;  // milliseconds, at least 1
  std::uint64_t due = 0;       // tick of the service's clock
  ZEF_TimerCallback callback;
  std::atomic<bool> cancelled{false};
};

class ZEF_TimerService {
 public:
  struct Options {
    ZEF_Clock* clock = nullptr;  // null: the steady clock
    ZEF_WorkerPool::Options pool;
  };

  // Null when the pool or the timer thread cannot be started.
  static std::unique_ptr<ZEF_TimerService> create(const Options& options);
  // Stops the timer thread, lets running callbacks finish, drops pending timers.
  ~ZEF_TimerService();

  // First due tick: now + interval. Null when memory runs out.
  ZEF_TimerPtr start(bool oneShot, std::uint32_t interval, ZEF_TimerCallback callback);

  // Due ticks of the pending timers in firing order, for tests and diagnostics.
  std::vector<std::uint64_t> pendingDueTicks() const;
  const ZEF_WorkerPool& pool() const;

  struct State;

 private:
  explicit ZEF_TimerService(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The program's service: 1 when this call started it, 0 when it already ran
// (or could not be started).
int ZEF_TimerService_init();
// On the program's service (started here when needed). Null on failure.
ZEF_TimerPtr ZEF_Timer_start(bool oneShot, std::uint32_t interval, ZEF_TimerCallback callback);
// Null: nothing happens.
void ZEF_Timer_cancel(ZEF_Timer* timer);
inline void ZEF_Timer_cancel(const ZEF_TimerPtr& timer) { ZEF_Timer_cancel(timer.get()); }
