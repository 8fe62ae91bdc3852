/*
 * Checks a call that spreads a numbered batch of tasks over threads and returns once the whole
 * batch has ended. Tasks may overlap, so they share atomics, which are read after the call
 * returns.
 */
#include "zef_common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Parallel, EveryTaskRunsExactlyOnce) {
  // Covers an empty batch and batches smaller than the number of threads.
  for (std::size_t count : {0u, 1u, 2u, 17u, 1000u}) {
    for (unsigned threads : {1u, 2u, 5u, 0u}) {
      std::vector<std::atomic<int>> runs(count);
      ZEF_Parallel_run(
          count, [&](std::size_t i) { runs[i].fetch_add(1); }, threads);
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(runs[i].load(), 1) << "task " << i << " of " << count << ", " << threads;
    }
  }
}

TEST(Parallel, UsesOtherThreadsAndAtMostTheOnesAsked) {
  if (ZEF_Parallel_threads() < 2) GTEST_SKIP() << "one core: every batch runs on the caller";
  // Each task waits until two threads are inside, so a batch run on the
  // caller alone would never end; the limit of 2 is never passed.
  std::atomic<int> inside{0}, most{0};
  ZEF_Parallel_run(
      8,
      [&](std::size_t) {
        const int now = inside.fetch_add(1) + 1;
        // Raises most to now unless another task has already set it higher; a failed exchange
        // reloads seen and the loop tests again.
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        while (most.load() < 2) std::this_thread::yield();
        inside.fetch_sub(1);
      },
      2);
  EXPECT_EQ(most.load(), 2);
}

TEST(Parallel, ABatchInsideATaskFinishes) {
  std::atomic<int> inner{0};
  // Twice as many outer tasks as threads can keep every thread busy, so an inner batch must finish
  // without waiting for a free one.
  ZEF_Parallel_run(ZEF_Parallel_threads() * 2, [&](std::size_t) {
    ZEF_Parallel_run(10, [&](std::size_t) { inner.fetch_add(1); });
  });
  EXPECT_EQ(inner.load(), static_cast<int>(ZEF_Parallel_threads() * 2 * 10));
}

TEST(Parallel, AnExceptionComesBackAfterTheWholeBatch) {
  std::atomic<int> runs{0};
  EXPECT_THROW(ZEF_Parallel_run(50,
                                [&](std::size_t i) {
                                  runs.fetch_add(1);
                                  if (i == 3) throw std::runtime_error("task 3");
                                }),
               std::runtime_error);
  // The throw in task 3 does not cancel the tasks after it.
  EXPECT_EQ(runs.load(), 50);
}

TEST(Parallel, CoresCountAtLeastOne) {
  EXPECT_GE(ZEF_Parallel_cpuCount(), 1u);
  EXPECT_GE(ZEF_Parallel_threads(), 1u);
  EXPECT_LE(ZEF_Parallel_threads(), ZEF_Parallel_cpuCount());
  EXPECT_LE(ZEF_Parallel_threads(), 16u);
}

}  // namespace
