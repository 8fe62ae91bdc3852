// The pool of worker threads that runs the timer service's jobs, so that a
// firing does not cost a thread of its own. Workers are started up front;
// under load one more is started for a job that finds no idle worker, while
// fewer than maxBusy are busy; a worker that runs dry leaves when the other
// workers number more than idleKeep. Jobs run first in first out.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class ZEF_WorkerPool {
 public:
  struct Options {
    int startWorkers = 10;
    int idleKeep = 10;
    int maxBusy = 500;
    int priority = 0;               // each worker sets it for itself
    std::size_t queueLimit = 5000;  // 0: no limit
  };

  // Null when memory runs out.
  static std::unique_ptr<ZEF_WorkerPool> create(const Options& options);
  // Lets running and queued jobs finish, then waits for every worker to end.
  ~ZEF_WorkerPool();

  // Queues a job. False (the job is dropped) when more than queueLimit jobs
  // already wait or the pool is going away.
  bool submit(std::function<void()> job);

  // Counts at this moment, for tests and diagnostics.
  int busyCount() const;
  int idleCount() const;
  std::size_t queuedCount() const;

  struct Core;

 private:
  explicit ZEF_WorkerPool(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};
