// One piece of work split over the machine's cores: a batch of independent
// tasks runs on a shared worker pool (ZEF_WorkerPool, made on first use) and
// on the calling thread, which takes tasks too. So a batch always finishes,
// even when every worker is busy with another batch or a batch is started
// from inside a task, and a batch of one thread never touches the pool.
#pragma once

#include <cstddef>
#include <functional>

// The cores this process may run on (its CPU affinity, so `taskset` counts),
// at least 1.
unsigned ZEF_Parallel_cpuCount();

// The threads a batch uses at most: the cores, up to the pool's limit of 16.
unsigned ZEF_Parallel_threads();

// Runs task(0) .. task(count - 1), each exactly once, on up to `threads`
// threads counting the caller (0: ZEF_Parallel_threads()), and returns when
// every task has ended. An exception from a task is thrown again here once
// the whole batch has ended; the other tasks still run.
void ZEF_Parallel_run(std::size_t count, const std::function<void(std::size_t)>& task,
                      unsigned threads = 0);
