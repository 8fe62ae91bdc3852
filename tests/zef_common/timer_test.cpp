// The worker pool and the timer service. The service runs on a fake clock,
// so due ticks are exact and nothing waits for real time to pass.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"
#include "zef_common/fake_clock.h"
#include "zef_common/timer_service.h"
#include "zef_common/worker_pool.h"

namespace {

using testsupport::eventually;
using testsupport::Gate;

// Opens a gate when a test leaves early, so nothing stays blocked behind it.
struct OpenOnExit {
  Gate& gate;
  ~OpenOnExit() { gate.open(); }
};

// What the callbacks did, in order.
class Record {
 public:
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    cv_.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// ---- worker pool ----

TEST(WorkerPool, StartsWorkersUnderLoadUpToMaxBusy) {
  Gate gate;
  auto pool = ZEF_WorkerPool::create({.startWorkers = 1, .idleKeep = 10, .maxBusy = 3});
  ASSERT_TRUE(pool);
  OpenOnExit opener{gate};
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(pool->submit([&] {
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      gate.pass();
      --running;
      ++finished;
    }));
  }
  ASSERT_TRUE(eventually([&] { return running == 3; }));
  EXPECT_EQ(pool->busyCount(), 3);
  EXPECT_EQ(pool->queuedCount(), 3u);
  gate.open();
  ASSERT_TRUE(eventually([&] { return finished == 6; }));
  EXPECT_EQ(peak.load(), 3);
}

TEST(WorkerPool, SurplusWorkersLeaveWhenTheyRunDry) {
  auto pool = ZEF_WorkerPool::create({.startWorkers = 6, .idleKeep = 2, .maxBusy = 10});
  ASSERT_TRUE(pool);
  // A worker leaves while the others number more than idleKeep.
  EXPECT_TRUE(eventually([&] { return pool->busyCount() == 0 && pool->idleCount() == 3; }));
}

TEST(WorkerPool, DropsJobsPastTheQueueLimitAndFinishesQueuedOnesOnTeardown) {
  auto pool =
      ZEF_WorkerPool::create({.startWorkers = 1, .idleKeep = 1, .maxBusy = 1, .queueLimit = 2});
  Gate gate;
  std::atomic<bool> first{false};
  std::atomic<int> ran{0};
  ASSERT_TRUE(pool->submit([&] {
    first = true;
    gate.pass();
    ++ran;
  }));
  ASSERT_TRUE(eventually([&] { return first.load(); }));
  EXPECT_TRUE(pool->submit([&] { ++ran; }));
  EXPECT_TRUE(pool->submit([&] { ++ran; }));
  EXPECT_TRUE(pool->submit([&] { ++ran; }));   // two already wait: not more than the limit
  EXPECT_FALSE(pool->submit([&] { ++ran; }));  // three wait
  gate.open();
  pool.reset();
  EXPECT_EQ(ran.load(), 4);
}

// ---- timer service ----

class TimerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One worker: callbacks run one after another, in the order they were handed out.
    service = ZEF_TimerService::create(
        {.clock = &clock, .pool = {.startWorkers = 1, .idleKeep = 1, .maxBusy = 1}});
    ASSERT_TRUE(service);
  }

  // Moves the clock and waits until the timer thread has handed out
  // everything due and gone back to sleep.
  void advanceTo(std::uint64_t tick) {
    clock.set(tick);
    ASSERT_TRUE(clock.waitForSleepers());
  }

  // The service goes first: its callbacks use the clock and the record.
  ZEF_FakeClock clock;
  Record record;
  std::unique_ptr<ZEF_TimerService> service;
};

TEST_F(TimerServiceTest, FiresInDueOrderAndEqualDueTicksInStartOrder) {
  std::vector<ZEF_TimerPtr> timers;
  for (auto [name, interval] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"a", 300}, {"b", 100}, {"c", 200}, {"d", 100}}) {
    timers.push_back(
        service->start(true, interval, [this, name = name](ZEF_Timer&) { record.add(name); }));
  }
  EXPECT_EQ(service->pendingDueTicks(), (std::vector<std::uint64_t>{100, 100, 200, 300}));
  advanceTo(300);
  ASSERT_TRUE(record.waitFor(4));
  EXPECT_EQ(record.events(), (std::vector<std::string>{"b", "d", "c", "a"}));
}

TEST_F(TimerServiceTest, NothingFiresBeforeItsDueTick) {
  auto timer = service->start(true, 100, [this](ZEF_Timer&) { record.add("fired"); });
  advanceTo(99);
  EXPECT_TRUE(record.events().empty());
  EXPECT_EQ(service->pendingDueTicks(), std::vector<std::uint64_t>{100});
  advanceTo(100);
  EXPECT_TRUE(record.waitFor(1));
}

TEST_F(TimerServiceTest, OneShotFiresOnceAndIsReleased) {
  auto timer = service->start(true, 50, [this](ZEF_Timer&) { record.add("fired"); });
  advanceTo(50);
  ASSERT_TRUE(record.waitFor(1));
  // Only the holder's handle is left once the callback has returned.
  EXPECT_TRUE(eventually([&] { return timer.use_count() == 1; }));
  advanceTo(1000);
  EXPECT_TRUE(service->pendingDueTicks().empty());
  EXPECT_EQ(record.events().size(), 1u);
}

TEST_F(TimerServiceTest, PeriodicTimerCountsItsNextDueTickFromTheCallbacksEnd) {
  auto timer = service->start(false, 500, [this](ZEF_Timer&) {
    record.add(std::to_string(clock.now()));
    clock.advance(200);  // the callback takes 200 ms
  });
  advanceTo(500);
  ASSERT_TRUE(record.waitFor(1));
  ASSERT_TRUE(
      eventually([&] { return service->pendingDueTicks() == std::vector<std::uint64_t>{1200}; }));
  advanceTo(1199);
  EXPECT_EQ(record.events().size(), 1u);
  advanceTo(1200);
  ASSERT_TRUE(record.waitFor(2));
  ASSERT_TRUE(
      eventually([&] { return service->pendingDueTicks() == std::vector<std::uint64_t>{1900}; }));
  EXPECT_EQ(record.events(), (std::vector<std::string>{"500", "1200"}));
}

TEST_F(TimerServiceTest, CancelledTimerNeverFiresAndGoesAtItsDueTick) {
  auto timer = service->start(false, 100, [this](ZEF_Timer&) { record.add("fired"); });
  ZEF_Timer_cancel(timer);
  // Kept in the order until it is due.
  EXPECT_EQ(service->pendingDueTicks(), std::vector<std::uint64_t>{100});
  advanceTo(100);
  EXPECT_TRUE(service->pendingDueTicks().empty());
  EXPECT_EQ(timer.use_count(), 1);
  advanceTo(1000);
  EXPECT_TRUE(record.events().empty());
}

TEST_F(TimerServiceTest, CancelDuringTheCallbackLetsItFinishAndEndsThePeriodicTimer) {
  auto gate = std::make_shared<Gate>();
  OpenOnExit opener{*gate};
  auto entered = std::make_shared<std::promise<void>>();
  auto timer = service->start(false, 100, [this, gate, entered](ZEF_Timer&) {
    entered->set_value();
    gate->pass();
    record.add("finished");
  });
  advanceTo(100);
  entered->get_future().wait();
  ZEF_Timer_cancel(timer);
  gate->open();
  ASSERT_TRUE(record.waitFor(1));
  EXPECT_TRUE(eventually([&] { return timer.use_count() == 1; }));
  EXPECT_TRUE(service->pendingDueTicks().empty());
  advanceTo(10000);
  EXPECT_EQ(record.events().size(), 1u);
}

TEST_F(TimerServiceTest, CallbackCanCancelItsOwnPeriodicTimer) {
  auto timer = service->start(false, 10, [this](ZEF_Timer& self) {
    record.add("fired");
    ZEF_Timer_cancel(&self);
  });
  advanceTo(10);
  ASSERT_TRUE(record.waitFor(1));
  EXPECT_TRUE(eventually([&] { return timer.use_count() == 1; }));
  advanceTo(100);
  EXPECT_EQ(record.events().size(), 1u);
}

TEST_F(TimerServiceTest, IntervalZeroCountsAsOne) {
  auto timer = service->start(true, 0, [](ZEF_Timer&) {});
  EXPECT_EQ(timer->interval, 1u);
  EXPECT_EQ(service->pendingDueTicks(), std::vector<std::uint64_t>{1});
}

TEST(TimerServiceProgram, StartsOnceAndRunsTimersOnTheSteadyClock) {
  ZEF_TimerService_init();
  EXPECT_EQ(ZEF_TimerService_init(), 0);
  std::promise<void> fired;
  auto timer = ZEF_Timer_start(true, 1, [&](ZEF_Timer&) { fired.set_value(); });
  ASSERT_TRUE(timer);
  EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ZEF_Timer_cancel(nullptr);
}

// A pause on the clock ends when the clock has moved its length, not before.
TEST(ClockSleep, EndsWhenTheClockHasMovedItsLength) {
  ZEF_FakeClock clock(1000);
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    ZEF_Clock_sleep(clock, 500);
    done = true;
  });
  ASSERT_TRUE(clock.waitForSleepers());
  clock.advance(499);
  ASSERT_TRUE(clock.waitForSleepers());  // woken, looked, and asleep again
  EXPECT_FALSE(done);
  clock.advance(1);
  sleeper.join();
  EXPECT_TRUE(done);
}

TEST(ClockSleep, ASkippingFakeClockRunsThroughPausesAndCountsThem) {
  ZEF_FakeClock clock;
  clock.skipWaits(true);
  ZEF_Clock_sleep(clock, 300);
  ZEF_Clock_sleep(clock, 0);
  ZEF_Clock_sleep(clock, 200);
  EXPECT_EQ(clock.now(), 500u);
}

}  // namespace
