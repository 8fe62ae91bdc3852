#include "zef_common/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "zef_common/worker_pool.h"

namespace {

constexpr unsigned kPoolLimit = 16;

// One batch, shared by the caller and the helpers it queued; a helper that
// starts after the batch has ended finds no task and only drops its share.
struct Batch {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* task = nullptr;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;  // guards the three below
  std::condition_variable allDone;
  std::size_t done = 0;
  std::exception_ptr error;
};

void work(Batch& batch) {
  std::size_t mine = 0;
  for (;;) {
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.count) break;
    try {
      (*batch.task)(i);
    } catch (...) {
      std::lock_guard lock(batch.mutex);
      if (!batch.error) batch.error = std::current_exception();
    }
    ++mine;
  }
  if (mine == 0) return;
  std::lock_guard lock(batch.mutex);
  batch.done += mine;
  if (batch.done == batch.count) batch.allDone.notify_all();
}

ZEF_WorkerPool* sharedPool() {
  // Made once, on the first batch of more than one thread; its destructor
  // at exit waits for the workers.
  static const std::unique_ptr<ZEF_WorkerPool> pool = [] {
    const int helpers = static_cast<int>(ZEF_Parallel_threads()) - 1;
    ZEF_WorkerPool::Options options;
    options.startWorkers = helpers;
    options.idleKeep = helpers;
    options.maxBusy = helpers;
    options.queueLimit = 0;
    return ZEF_WorkerPool::create(options);
  }();
  return pool.get();
}

}  // namespace

unsigned ZEF_Parallel_cpuCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ZEF_Parallel_threads() {
  static const unsigned threads = std::min(ZEF_Parallel_cpuCount(), kPoolLimit);
  return threads;
}

void ZEF_Parallel_run(std::size_t count, const std::function<void(std::size_t)>& task,
                      unsigned threads) {
  if (count == 0) return;
  if (threads == 0) threads = ZEF_Parallel_threads();
  const std::size_t helpers = std::min<std::size_t>(
      {static_cast<std::size_t>(threads) - 1, count - 1, ZEF_Parallel_threads() - 1});
  ZEF_WorkerPool* pool = helpers > 0 ? sharedPool() : nullptr;
  if (pool == nullptr) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->task = &task;
  for (std::size_t h = 0; h < helpers; ++h) {
    // A helper that cannot be queued leaves its share to the others.
    if (!pool->submit([batch] { work(*batch); })) break;
  }
  work(*batch);
  std::unique_lock lock(batch->mutex);
  batch->allDone.wait(lock, [&] { return batch->done == batch->count; });
  if (batch->error) std::rethrow_exception(batch->error);
}
