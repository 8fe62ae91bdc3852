#include "zef_common/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "zef_common/log.h"
#include "zef_common/semaphore.h"

struct ZEF_Thread {
  std::mutex mutex;  // guards thread and ended
  std::condition_variable endedChanged;
  bool ended = false;
  std::thread thread;
  ZEF_Semaphore wake;
  ZEF_ThreadBody body;

  // The last holder may be the thread itself, or a stopper that gave up
  // waiting; neither may leave a joinable std::thread behind.
  ~ZEF_Thread() {
    if (thread.joinable()) thread.detach();
  }
};

namespace {

void runBody(std::shared_ptr<ZEF_Thread> self) {
  int result = 1;
  if (self->body) {
    try {
      result = self->body(self.get());
    } catch (...) {
      ZEF_LOG("thread body ended with an exception");
    }
  } else {
    result = ZEF_THREAD_SELF_RELEASE;
  }
  {
    std::lock_guard guard(self->mutex);
    // Nobody will join a fire-and-forget thread.
    if (result == ZEF_THREAD_SELF_RELEASE && self->thread.joinable()) self->thread.detach();
    self->ended = true;
  }
  self->endedChanged.notify_all();
  if (result == ZEF_THREAD_WAKE_STARTER) ZEF_Semaphore_post(&self->wake);
}

}  // namespace

ZEF_ThreadPtr ZEF_Thread_start(ZEF_ThreadBody body) {
  ZEF_ThreadPtr record;
  try {
    record = std::make_shared<ZEF_Thread>();
    record->body = std::move(body);
    // Held until the handle is stored, so the body's end never sees it unset.
    std::lock_guard guard(record->mutex);
    record->thread = std::thread(runBody, record);
  } catch (...) {
    return nullptr;
  }
  return record;
}

int ZEF_Thread_wait(ZEF_Thread* thread, int timeoutMs) {
  if (!thread) return 1;
  return ZEF_Semaphore_wait(&thread->wake, timeoutMs);
}

void ZEF_Thread_stop(ZEF_ThreadPtr thread, bool waitForEnd, int endTimeoutMs) {
  if (!thread) return;
  ZEF_Semaphore_post(&thread->wake);
  if (!waitForEnd) return;
  std::unique_lock lock(thread->mutex);
  if (thread->thread.get_id() == std::this_thread::get_id()) return;  // a body stopping itself
  auto ended = [&] { return thread->ended; };
  if (endTimeoutMs < 0) {
    thread->endedChanged.wait(lock, ended);
  } else if (!thread->endedChanged.wait_for(lock, std::chrono::milliseconds(endTimeoutMs), ended)) {
    if (thread->thread.joinable()) thread->thread.detach();
    ZEF_LOG("thread did not end within %d ms of its stop; left running, detached", endTimeoutMs);
    return;
  }
  if (thread->thread.joinable()) {
    std::thread ending = std::move(thread->thread);
    lock.unlock();
    ending.join();
  }
}

bool ZEF_Thread_hasEnded(const ZEF_ThreadPtr& thread) {
  if (!thread) return true;
  std::lock_guard guard(thread->mutex);
  return thread->ended;
}

void ZEF_Thread_sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
