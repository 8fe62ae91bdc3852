// A condition that waits together with a caller's ZEF_Lock. A signal wakes
// one waiter and returns only once that waiter has taken its wake-up, so
// the signaller knows someone was woken; with nobody waiting it returns 0
// at once. The waiter takes its wake-up before re-taking its own lock, so a
// signaller may hold that lock while it signals.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "zef_common/lock.h"

struct ZEF_Cond {
  std::mutex guard;  // protects the counters
  std::condition_variable wake;
  std::condition_variable ack;
  std::int32_t waiting = 0;     // threads inside ZEF_Cond_wait
  std::int32_t signals = 0;     // wake-ups handed out and not yet taken
  std::uint64_t handedOut = 0;  // wake-ups ever handed out
  std::uint64_t taken = 0;      // wake-ups ever taken
};

// Null when memory runs out.
ZEF_Cond* ZEF_Cond_create();
// 0 for null, else 1.
int ZEF_Cond_destroy(ZEF_Cond* cond);
// The caller holds `lock` on entry and again on return. 1 when a wake-up was
// taken (also one handed out just as the time-out ran out), 0 on time-out or
// for null arguments. timeoutMs -1 waits forever.
int ZEF_Cond_wait(ZEF_Cond* cond, ZEF_Lock* lock, int timeoutMs);
// 1 when a waiter was woken, 0 when nobody was waiting for a wake-up.
int ZEF_Cond_signal(ZEF_Cond* cond);

struct ZEF_CondDestroy {
  void operator()(ZEF_Cond* c) const { ZEF_Cond_destroy(c); }
};
using ZEF_CondPtr = std::unique_ptr<ZEF_Cond, ZEF_CondDestroy>;
