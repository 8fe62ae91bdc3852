// A counting semaphore: starts at 0, refuses a post at its maximum count of
// 32768. Time-outs are in milliseconds; -1 waits forever.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

inline constexpr std::int32_t ZEF_SEMAPHORE_MAX = 32768;

struct ZEF_Semaphore {
  std::mutex mutex;
  std::condition_variable posted;
  std::int32_t count = 0;
};

// Null when memory runs out.
ZEF_Semaphore* ZEF_Semaphore_create();
// 0 for null, else 1.
int ZEF_Semaphore_destroy(ZEF_Semaphore* semaphore);
// 1 when a post was taken within the time-out; 0 on time-out or for null.
int ZEF_Semaphore_wait(ZEF_Semaphore* semaphore, int timeoutMs);
// 1 when the count was raised; 0 at the maximum count or for null.
int ZEF_Semaphore_post(ZEF_Semaphore* semaphore);

struct ZEF_SemaphoreDestroy {
  void operator()(ZEF_Semaphore* s) const { ZEF_Semaphore_destroy(s); }
};
using ZEF_SemaphorePtr = std::unique_ptr<ZEF_Semaphore, ZEF_SemaphoreDestroy>;
