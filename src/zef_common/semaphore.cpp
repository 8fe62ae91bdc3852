/*
 * A count under a mutex with a condition variable: a post raises it and wakes one waiter, and a
 * wait sleeps until it is above 0, then takes one.
 */
#include "zef_common/semaphore.h"

#include <chrono>
#include <new>

ZEF_Semaphore* ZEF_Semaphore_create() { return new (std::nothrow) ZEF_Semaphore(); }

int ZEF_Semaphore_destroy(ZEF_Semaphore* semaphore) {
  if (!semaphore) return 0;
  delete semaphore;
  return 1;
}

int ZEF_Semaphore_wait(ZEF_Semaphore* semaphore, int timeoutMs) {
  if (!semaphore) return 0;
  std::unique_lock lock(semaphore->mutex);
  // Tested under the lock before any sleep, so an earlier post is not missed, a spurious wake-up
  // takes nothing and a time-out of 0 just polls.
  auto available = [&] { return semaphore->count > 0; };
  if (timeoutMs < 0) {
    semaphore->posted.wait(lock, available);
  } else if (!semaphore->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
    return 0;
  }
  --semaphore->count;
  return 1;
}

int ZEF_Semaphore_post(ZEF_Semaphore* semaphore) {
  if (!semaphore) return 0;
  {
    std::lock_guard guard(semaphore->mutex);
    if (semaphore->count >= ZEF_SEMAPHORE_MAX) return 0;
    ++semaphore->count;
  }
  semaphore->posted.notify_one();
  return 1;
}
