// Locks, semaphores, the condition and threads, driven across real threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/wait.h"
#include "zef_common/cond.h"
#include "zef_common/lock.h"
#include "zef_common/log.h"
#include "zef_common/semaphore.h"
#include "zef_common/thread.h"

namespace {

using testsupport::eventually;
using testsupport::Gate;
using testsupport::LogCapture;

// The count is read under the condition's own guard, because waiting threads change it while a
// test looks. Tests poll it to learn that a wait is registered, and read it at the end to show
// that none stayed counted.
int waitersOf(ZEF_Cond* cond) {
  std::lock_guard lock(cond->guard);
  return cond->waiting;
}

// The try runs on a thread of its own because the caller may be the owner: for the owner, try_lock
// is undefined on a plain mutex and succeeds on a recursive one, so neither would show the lock as
// held.
bool heldElsewhere(ZEF_Lock* lock) {
  return std::async(std::launch::async,
                    [lock] {
                      bool got = lock->mutex.try_lock();
                      // The thread that locked a mutex has to unlock it, so a successful probe
                      // gives it back before its thread ends.
                      if (got) lock->mutex.unlock();
                      return !got;
                    })
      .get();
}

TEST(Primitives, NullArgumentsGiveTheFailureValue) {
  EXPECT_EQ(ZEF_Lock_enter(nullptr), 0);
  EXPECT_EQ(ZEF_Lock_leave(nullptr), 0);
  EXPECT_EQ(ZEF_Lock_destroy(nullptr), 0);
  EXPECT_EQ(ZEF_Semaphore_wait(nullptr, 0), 0);
  EXPECT_EQ(ZEF_Semaphore_post(nullptr), 0);
  EXPECT_EQ(ZEF_Semaphore_destroy(nullptr), 0);
  EXPECT_EQ(ZEF_Cond_signal(nullptr), 0);
  ZEF_LockPtr lock(ZEF_Lock_create());
  EXPECT_EQ(ZEF_Cond_wait(nullptr, lock.get(), 0), 0);
  // A null record answers 1, as a stop does, so a body that loops while the wait gives 0 would end
  // instead of spinning. The call must also return at once despite the endless time-out.
  EXPECT_EQ(ZEF_Thread_wait(nullptr, -1), 1);
  ZEF_Thread_stop(nullptr, true);
}

TEST(Semaphore, CountsPostsAndRefusesPastItsMaximum) {
  ZEF_SemaphorePtr semaphore(ZEF_Semaphore_create());
  ASSERT_TRUE(semaphore);
  // A new semaphore starts with no posts, so a wait of 0 ms fails.
  EXPECT_EQ(ZEF_Semaphore_wait(semaphore.get(), 0), 0);
  for (int i = 0; i < ZEF_SEMAPHORE_MAX; ++i) ASSERT_EQ(ZEF_Semaphore_post(semaphore.get()), 1);
  EXPECT_EQ(ZEF_Semaphore_post(semaphore.get()), 0);
  // Taking one post from a full semaphore makes room for another, so the next post succeeds again.
  EXPECT_EQ(ZEF_Semaphore_wait(semaphore.get(), 0), 1);
  EXPECT_EQ(ZEF_Semaphore_post(semaphore.get()), 1);
}

TEST(Semaphore, WaitForeverTakesAPostFromAnotherThread) {
  ZEF_SemaphorePtr semaphore(ZEF_Semaphore_create());
  std::thread poster([&] { ZEF_Semaphore_post(semaphore.get()); });
  // It does not matter whether the post or the wait comes first: an early post is kept in the
  // count until the wait takes it.
  EXPECT_EQ(ZEF_Semaphore_wait(semaphore.get(), -1), 1);
  poster.join();
  EXPECT_EQ(ZEF_Semaphore_wait(semaphore.get(), 0), 0);
}

TEST(Cond, SignalWithoutWaiterReturnsAtOnce) {
  ZEF_CondPtr cond(ZEF_Cond_create());
  EXPECT_EQ(ZEF_Cond_signal(cond.get()), 0);
}

TEST(Cond, TimedOutWaitReturnsZeroWithTheLockHeld) {
  ZEF_CondPtr cond(ZEF_Cond_create());
  ZEF_LockPtr lock(ZEF_Lock_create());
  ZEF_Lock_enter(lock.get());
  // Nobody signals here, so the wait runs out after 1 ms. It must still take the lock back, since
  // the caller leaves it next.
  EXPECT_EQ(ZEF_Cond_wait(cond.get(), lock.get(), 1), 0);
  EXPECT_TRUE(heldElsewhere(lock.get()));
  ZEF_Lock_leave(lock.get());
  // A 0 here shows that the timed-out waiter took itself off the count; otherwise the signal would
  // look for a waiter that is gone.
  EXPECT_EQ(ZEF_Cond_signal(cond.get()), 0);
}

TEST(Cond, SignallerHoldingTheWaitersLockWakesItWithoutDeadlock) {
  ZEF_CondPtr cond(ZEF_Cond_create());
  ZEF_LockPtr lock(ZEF_Lock_create());
  // Neither outcome of a wait is -1, so reading -1 means the wait has not returned.
  std::atomic<int> waitResult{-1};
  std::thread waiter([&] {
    ZEF_Lock_enter(lock.get());
    waitResult = ZEF_Cond_wait(cond.get(), lock.get(), -1);
    ZEF_Lock_leave(lock.get());
  });
  // A signal sent before the waiter is counted would find nobody and give 0.
  ASSERT_TRUE(eventually([&] { return waitersOf(cond.get()) == 1; }));
  // Getting the lock here also proves that the wait let go of it.
  ZEF_Lock_enter(lock.get());
  EXPECT_EQ(ZEF_Cond_signal(cond.get()), 1);
  // Acknowledged, but the waiter cannot return until this lock is left.
  EXPECT_EQ(waitResult.load(), -1);
  ZEF_Lock_leave(lock.get());
  waiter.join();
  EXPECT_EQ(waitResult.load(), 1);
}

// Waiters whose short time-outs keep running out while signals are handed
// out: every signal that reports a woken waiter matches exactly one wait that
// reports a wake-up, and nobody hangs.
TEST(Cond, SignalsRacingTimeOutsAreEachTakenOnce) {
  ZEF_CondPtr cond(ZEF_Cond_create());
  ZEF_LockPtr lock(ZEF_Lock_create());
  constexpr int kWaiters = 3;
  // Three waiters with 300 rounds make 900 waits, so both totals can reach 900 at most.
  constexpr int kRounds = 300;
  std::atomic<int> woken{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      ZEF_Lock_enter(lock.get());
      for (int i = 0; i < kRounds; ++i) woken += ZEF_Cond_wait(cond.get(), lock.get(), 1);
      ZEF_Lock_leave(lock.get());
    });
  }
  // A plain int is enough: the signaller alone changes it, and the test reads it after the join.
  int signalled = 0;
  std::thread signaller([&] {
    while (!done) signalled += ZEF_Cond_signal(cond.get());
  });
  // The signaller keeps going until the last waiter has left, so signals race with time-outs
  // through all rounds.
  for (std::thread& t : waiters) t.join();
  done = true;
  signaller.join();
  EXPECT_EQ(signalled, woken.load());
  EXPECT_EQ(waitersOf(cond.get()), 0);
}

TEST(Thread, BodyGetsItsOwnRecord) {
  // The body may run before the handle is assigned, so it passes its pointer out and the test
  // compares it later.
  std::promise<ZEF_Thread*> seen;
  ZEF_ThreadPtr thread = ZEF_Thread_start([&](ZEF_Thread* self) {
    seen.set_value(self);
    return 1;
  });
  ASSERT_TRUE(thread);
  EXPECT_EQ(seen.get_future().get(), thread.get());
  ZEF_Thread_stop(std::move(thread), true);
}

TEST(Thread, ResultTwoReleasesAStarterThatWaitsForever) {
  ZEF_ThreadPtr thread = ZEF_Thread_start([](ZEF_Thread*) { return ZEF_THREAD_WAKE_STARTER; });
  ASSERT_TRUE(thread);
  // The body's result posts the wake-up on its own record; without that post this wait would never
  // end.
  EXPECT_EQ(ZEF_Thread_wait(thread.get(), -1), 1);
  // The weak pointer watches the record without keeping it alive. The stop consumes the test's
  // handle, so expiry shows that the thread let go too.
  std::weak_ptr<ZEF_Thread> record = thread;
  ZEF_Thread_stop(std::move(thread), true);
  // The stop joined the thread, so nothing else holds the record.
  EXPECT_TRUE(record.expired());
}

TEST(Thread, OtherResultsKeepTheRecordForTheHolder) {
  ZEF_ThreadPtr thread = ZEF_Thread_start([](ZEF_Thread*) { return 1; });
  // The end is awaited first, so the zero wait below cannot miss a wake-up that is still on its
  // way.
  ASSERT_TRUE(eventually([&] { return ZEF_Thread_hasEnded(thread); }));
  // No wake-up was posted for the holder.
  EXPECT_EQ(ZEF_Thread_wait(thread.get(), 0), 0);
  std::weak_ptr<ZEF_Thread> record = thread;
  ZEF_Thread_stop(std::move(thread), true);
  EXPECT_TRUE(record.expired());
}

TEST(Thread, FireAndForgetBodyReleasesItsRecordItself) {
  // The gate keeps the body running while the starter drops its handle, so the record is then
  // alive through the thread alone.
  Gate gate;
  std::atomic<bool> ran{false};
  ZEF_ThreadPtr thread = ZEF_Thread_start([&](ZEF_Thread*) {
    gate.pass();
    ran = true;
    return ZEF_THREAD_SELF_RELEASE;
  });
  ASSERT_TRUE(thread);
  std::weak_ptr<ZEF_Thread> record = thread;
  thread.reset();  // the starter forgets it at once
  EXPECT_FALSE(record.expired());
  gate.open();
  EXPECT_TRUE(eventually([&] { return record.expired(); }));
  EXPECT_TRUE(ran);
}

TEST(Thread, StoppingAFireAndForgetThreadThatAlreadyEndedIsHarmless) {
  ZEF_ThreadPtr thread = ZEF_Thread_start([](ZEF_Thread*) { return ZEF_THREAD_SELF_RELEASE; });
  // This makes the stop meet a finished thread, not one that is still running.
  ASSERT_TRUE(eventually([&] { return ZEF_Thread_hasEnded(thread); }));
  ZEF_Thread_stop(std::move(thread), true);
}

TEST(Thread, EmptyBodyEndsLikeFireAndForget) {
  ZEF_ThreadPtr thread = ZEF_Thread_start({});
  ASSERT_TRUE(thread);
  std::weak_ptr<ZEF_Thread> record = thread;
  thread.reset();
  EXPECT_TRUE(eventually([&] { return record.expired(); }));
}

TEST(Thread, StopCutsABodysSleepShort) {
  // A stop that gives up leaves a log line, so an empty log shows that this one joined in time.
  LogCapture log;
  std::atomic<int> sleeps{0};
  ZEF_ThreadPtr thread = ZEF_Thread_start([&](ZEF_Thread* self) {
    // Each sleep would outlast the stop's whole time-out.
    while (ZEF_Thread_wait(self, 60000) == 0) ++sleeps;
    return 1;
  });
  ASSERT_TRUE(thread);
  std::weak_ptr<ZEF_Thread> record = thread;
  ZEF_Thread_stop(std::move(thread), true);
  EXPECT_TRUE(record.expired());
  EXPECT_EQ(sleeps.load(), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(Thread, StopThatTimesOutDetachesAndLogsIt) {
  LogCapture log;
  // The body holds the gate by shared pointer because it outlives the stop and may outlive the
  // test's scope.
  auto gate = std::make_shared<Gate>();
  ZEF_ThreadPtr thread = ZEF_Thread_start([gate](ZEF_Thread*) {
    gate->pass();  // deaf to the stop
    return 1;
  });
  ASSERT_TRUE(thread);
  std::weak_ptr<ZEF_Thread> record = thread;
  ZEF_Thread_stop(std::move(thread), true, 10);
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("detached"), std::string::npos);
  // Still running on its own; the record goes once it ends.
  EXPECT_FALSE(record.expired());
  gate->open();
  EXPECT_TRUE(eventually([&] { return record.expired(); }));
}

TEST(Thread, StopWithoutWaitingLeavesTheBodyToFinish) {
  std::atomic<bool> sawStop{false};
  ZEF_ThreadPtr thread = ZEF_Thread_start([&](ZEF_Thread* self) {
    sawStop = ZEF_Thread_wait(self, -1) == 1;
    return 1;
  });
  std::weak_ptr<ZEF_Thread> record = thread;
  // The stop only wakes the body. Its locals are captured by reference, so the test waits for the
  // record to go before they leave scope.
  ZEF_Thread_stop(std::move(thread), false);
  EXPECT_TRUE(eventually([&] { return record.expired(); }));
  EXPECT_TRUE(sawStop);
}

}  // namespace
