#include "zef_common/cond.h"

#include <chrono>
#include <new>

ZEF_Cond* ZEF_Cond_create() { return new (std::nothrow) ZEF_Cond(); }

int ZEF_Cond_destroy(ZEF_Cond* cond) {
  if (!cond) return 0;
  delete cond;
  return 1;
}

int ZEF_Cond_wait(ZEF_Cond* cond, ZEF_Lock* lock, int timeoutMs) {
  if (!cond || !lock) return 0;
  std::unique_lock guard(cond->guard);
  ++cond->waiting;
  // Released only once the guard is held, so no signal can slip in between.
  lock->unlock();
  auto handedOut = [&] { return cond->signals > 0; };
  if (timeoutMs < 0) {
    cond->wake.wait(guard, handedOut);
  } else {
    cond->wake.wait_for(guard, std::chrono::milliseconds(timeoutMs), handedOut);
  }
  int woken = 0;
  // A wake-up handed out is always taken, even by a waiter that timed out:
  // otherwise its signaller would wait for an acknowledgement forever.
  if (cond->signals > 0) {
    --cond->signals;
    ++cond->taken;
    woken = 1;
    cond->ack.notify_all();
  }
  --cond->waiting;
  guard.unlock();
  lock->lock();
  return woken;
}

int ZEF_Cond_signal(ZEF_Cond* cond) {
  if (!cond) return 0;
  std::unique_lock guard(cond->guard);
  if (cond->waiting <= cond->signals) return 0;
  ++cond->signals;
  std::uint64_t ticket = ++cond->handedOut;
  // Every waiter re-checks, so a wake-up never lands on a thread that is
  // already leaving by its time-out while another one sleeps on.
  cond->wake.notify_all();
  cond->ack.wait(guard, [&] { return cond->taken >= ticket; });
  return 1;
}
