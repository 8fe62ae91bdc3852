#include "zef_common/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "zef_common/log.h"
#include "zef_common/thread.h"

struct ZEF_WorkerPool::Core {
  Options options;
  mutable std::mutex mutex;  // guards everything below
  std::condition_variable wake;
  std::condition_variable allGone;
  std::deque<std::function<void()>> jobs;
  int busy = 0;
  int idle = 0;
  // Idle workers already moved to busy by submit and not yet awake.
  int wakeTokens = 0;
  bool stopping = false;
  std::list<std::thread> workers;
  // Workers that have left; joined later, by someone else.
  std::vector<std::thread> finished;
};

namespace {

using Core = ZEF_WorkerPool::Core;

void workerMain(std::shared_ptr<Core> core, std::list<std::thread>::iterator self) {
  ZEF_Thread_setPriority(core->options.priority);
  std::unique_lock lock(core->mutex);
  for (;;) {
    if (!core->jobs.empty()) {
      std::function<void()> job = std::move(core->jobs.front());
      core->jobs.pop_front();
      lock.unlock();
      try {
        job();
      } catch (...) {
        ZEF_LOG("worker job ended with an exception");
      }
      job = nullptr;
      lock.lock();
      continue;
    }
    --core->busy;
    if (core->stopping || core->busy + core->idle > core->options.idleKeep) {
      core->finished.push_back(std::move(*self));
      core->workers.erase(self);
      if (core->busy == 0 && core->idle == 0) core->allGone.notify_all();
      return;
    }
    ++core->idle;
    core->wake.wait(lock, [&] { return core->wakeTokens > 0 || core->stopping; });
    if (core->wakeTokens > 0) {
      --core->wakeTokens;  // submit has counted this worker as busy already
    } else {
      --core->idle;
      ++core->busy;
    }
  }
}

// With the pool's lock held. A new worker counts as busy until it finds no job.
bool startWorker(const std::shared_ptr<Core>& core) {
  // Workers that already left are past the lock, so joining them here is quick.
  for (std::thread& t : core->finished) t.join();
  core->finished.clear();
  ++core->busy;
  try {
    auto it = core->workers.emplace(core->workers.end());
    try {
      *it = std::thread(workerMain, core, it);
    } catch (...) {
      core->workers.erase(it);
      throw;
    }
  } catch (...) {
    --core->busy;
    return false;
  }
  return true;
}

}  // namespace

ZEF_WorkerPool::ZEF_WorkerPool(std::shared_ptr<Core> core) : core_(std::move(core)) {}

std::unique_ptr<ZEF_WorkerPool> ZEF_WorkerPool::create(const Options& options) {
  std::shared_ptr<Core> core;
  std::unique_ptr<ZEF_WorkerPool> pool;
  try {
    core = std::make_shared<Core>();
    core->options = options;
    pool.reset(new ZEF_WorkerPool(core));
  } catch (...) {
    return nullptr;
  }
  std::lock_guard lock(core->mutex);
  for (int i = 0; i < options.startWorkers; ++i) startWorker(core);
  return pool;
}

ZEF_WorkerPool::~ZEF_WorkerPool() {
  std::vector<std::thread> ended;
  {
    std::unique_lock lock(core_->mutex);
    core_->stopping = true;
    core_->wake.notify_all();
    core_->allGone.wait(lock, [&] { return core_->busy == 0 && core_->idle == 0; });
    ended.swap(core_->finished);
  }
  for (std::thread& t : ended) t.join();
}

bool ZEF_WorkerPool::submit(std::function<void()> job) {
  std::lock_guard lock(core_->mutex);
  if (core_->stopping) return false;
  if (core_->options.queueLimit != 0 && core_->jobs.size() > core_->options.queueLimit) {
    return false;
  }
  try {
    core_->jobs.push_back(std::move(job));
  } catch (...) {
    return false;
  }
  // The woken worker is counted as busy at once, so that the next job does
  // not count on it too and wait behind this one.
  if (core_->idle > 0) {
    --core_->idle;
    ++core_->busy;
    ++core_->wakeTokens;
    core_->wake.notify_one();
  } else if (core_->busy < core_->options.maxBusy) {
    startWorker(core_);
  }
  return true;
}

int ZEF_WorkerPool::busyCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->busy;
}

int ZEF_WorkerPool::idleCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->idle;
}

std::size_t ZEF_WorkerPool::queuedCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->jobs.size();
}
