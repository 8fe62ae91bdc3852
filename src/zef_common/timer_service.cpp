/*
 * Runs callbacks at set clock ticks. Started timers wait in a list keyed by due tick; the timer
 * thread takes out each one as it falls due and hands it to the worker pool, which runs the
 * callback and puts a periodic timer back. One mutex guards the list and the stop flag, while
 * cancelling only sets an atomic flag. The free functions share one process-wide service, created
 * on first use.
 */
#include "zef_common/timer_service.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "zef_common/log.h"

struct ZEF_TimerService::State {
  ZEF_Clock* clock = nullptr;
  // The list lock: always taken before the pool's own lock, never after.
  mutable std::mutex mutex;
  std::condition_variable changed;
  // Ordered by due tick; equal keys keep their insertion order.
  std::multimap<std::uint64_t, ZEF_TimerPtr> timers;
  bool stopping = false;
  std::unique_ptr<ZEF_WorkerPool> pool;
  std::thread timerThread;

  // Needs the mutex held. The wake-up makes the timer thread look again, as this timer may be due
  // before the one it sleeps for.
  void insert(ZEF_TimerPtr timer) {
    std::uint64_t due = timer->due;
    timers.emplace(due, std::move(timer));
    changed.notify_one();
  }

  // Runs on a pool worker without the list lock, so a callback may start timers itself. The flag
  // is tested again because a cancel can come while the job is queued.
  void fire(const ZEF_TimerPtr& timer) {
    if (timer->cancelled) return;
    try {
      timer->callback(*timer);
    } catch (...) {
      ZEF_LOG("timer callback ended with an exception");
    }
    if (timer->oneShot || timer->cancelled) return;
    std::lock_guard lock(mutex);
    // With interval 100, a timer whose callback ends at tick 1030 is due again at 1130.
    timer->due = clock->now() + timer->interval;
    try {
      insert(timer);
    } catch (...) {
      ZEF_LOG("periodic timer dropped: no memory to reschedule it");
    }
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (timers.empty()) {
        clock->waitUntil(changed, lock, ZEF_CLOCK_FOREVER);
        continue;
      }
      auto first = timers.begin();
      if (clock->now() < first->first) {
        clock->waitUntil(changed, lock, first->first);
        continue;
      }
      ZEF_TimerPtr timer = std::move(first->second);
      timers.erase(first);
      if (timer->cancelled) continue;
      // A timer the pool will not take is dropped and never fires again.
      bool queued = false;
      try {
        // The job's copy keeps the timer alive once the list has let go of it.
        queued = pool->submit([this, timer] { fire(timer); });
      } catch (...) {
      }
      if (!queued) ZEF_LOG("timer dropped: the worker pool's queue is full");
    }
  }
};

ZEF_TimerService::ZEF_TimerService(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<ZEF_TimerService> ZEF_TimerService::create(const Options& options) {
  std::unique_ptr<ZEF_TimerService> service;
  try {
    auto state = std::make_unique<State>();
    state->clock = options.clock ? options.clock : &ZEF_Clock_steady();
    state->pool = ZEF_WorkerPool::create(options.pool);
    if (!state->pool) return nullptr;
    State* raw = state.get();
    service.reset(new ZEF_TimerService(std::move(state)));
    // Started last: if this throws, the destructor finds no thread to join. The raw pointer stays
    // good, since moving the unique_ptr leaves State in place.
    raw->timerThread = std::thread([raw] { raw->run(); });
  } catch (...) {
    return nullptr;
  }
  return service;
}

ZEF_TimerService::~ZEF_TimerService() {
  if (state_->timerThread.joinable()) {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
      state_->changed.notify_all();
    }
    // Joined before the pool goes, because the timer thread submits to it.
    state_->timerThread.join();
  }
  // Running callbacks may still reschedule into the list; it outlives the pool.
  state_->pool.reset();
}

ZEF_TimerPtr ZEF_TimerService::start(bool oneShot, std::uint32_t interval,
                                     ZEF_TimerCallback callback) {
  try {
    auto timer = std::make_shared<ZEF_Timer>();
    timer->oneShot = oneShot;
    // Zero would make a periodic timer due again in the same tick.
    timer->interval = interval == 0 ? 1 : interval;
    timer->callback = std::move(callback);
    std::lock_guard lock(state_->mutex);
    timer->due = state_->clock->now() + timer->interval;
    state_->insert(timer);
    return timer;
  } catch (...) {
    return nullptr;
  }
}

std::vector<std::uint64_t> ZEF_TimerService::pendingDueTicks() const {
  std::vector<std::uint64_t> ticks;
  std::lock_guard lock(state_->mutex);
  for (const auto& entry : state_->timers) ticks.push_back(entry.first);
  return ticks;
}

const ZEF_WorkerPool& ZEF_TimerService::pool() const { return *state_->pool; }

namespace {

std::mutex g_initMutex;
std::atomic<ZEF_TimerService*> g_service{nullptr};

}  // namespace

int ZEF_TimerService_init() {
  std::lock_guard lock(g_initMutex);
  if (g_service.load()) return 0;
  // Never destroyed: its threads end with the process.
  ZEF_TimerService* service = ZEF_TimerService::create({}).release();
  if (!service) return 0;
  g_service.store(service);
  return 1;
}

ZEF_TimerPtr ZEF_Timer_start(bool oneShot, std::uint32_t interval, ZEF_TimerCallback callback) {
  // The result is ignored, as 0 also means already running; the load below decides.
  ZEF_TimerService_init();
  ZEF_TimerService* service = g_service.load();
  if (!service) return nullptr;
  return service->start(oneShot, interval, std::move(callback));
}

void ZEF_Timer_cancel(ZEF_Timer* timer) {
  if (timer) timer->cancelled = true;
}
