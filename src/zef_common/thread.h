// Worker threads that can be woken, stopped and waited for.
//
// A body's result says how the thread ends: 0 (fire and forget) lets the
// thread release the record by itself and nobody joins it; 2 posts the
// record's wake semaphore, so a starter blocked in ZEF_Thread_wait goes on
// and then ends the thread with ZEF_Thread_stop; any other result leaves the
// record for the holder's ZEF_Thread_stop. The record is shared between the
// thread and whoever holds the handle, so it lives as long as either still
// needs it: a holder may keep or drop its handle whatever the body returns.
//
// There is no forced termination: a waiting stop whose time-out runs out
// leaves the thread running on its own, detached, and logs that it did.
#pragma once

#include <functional>
#include <memory>

struct ZEF_Thread;
using ZEF_ThreadPtr = std::shared_ptr<ZEF_Thread>;
using ZEF_ThreadBody = std::function<int(ZEF_Thread* self)>;

inline constexpr int ZEF_THREAD_SELF_RELEASE = 0;
inline constexpr int ZEF_THREAD_WAKE_STARTER = 2;
inline constexpr int ZEF_THREAD_STOP_TIMEOUT_MS = 5000;

// Starts body(record) on a new thread. Null when the thread cannot be made.
ZEF_ThreadPtr ZEF_Thread_start(ZEF_ThreadBody body);

// Takes one post of the record's wake semaphore: 1 when one came within the
// time-out (-1 waits forever), 0 on time-out. 1 at once for null. A body
// sleeps with it on its own record, so that a stop cuts the sleep short.
int ZEF_Thread_wait(ZEF_Thread* thread, int timeoutMs);

// Posts the wake semaphore. With waitForEnd, waits up to endTimeoutMs (-1:
// forever) for the body to end and joins the thread; past the time-out the
// thread is detached and the log says so. Then lets go of the handle
// (pass it with std::move). Null: nothing happens.
void ZEF_Thread_stop(ZEF_ThreadPtr thread, bool waitForEnd,
                     int endTimeoutMs = ZEF_THREAD_STOP_TIMEOUT_MS);

// True once the body has returned.
bool ZEF_Thread_hasEnded(const ZEF_ThreadPtr& thread);

// The calling thread's priority; 0 is the normal one, higher runs sooner.
// 1 when set, 0 when the system refused.
int ZEF_Thread_setPriority(int priority);

void ZEF_Thread_sleep(int ms);
