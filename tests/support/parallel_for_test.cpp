#include "support/parallel_for.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zarovadav2::support {
namespace {

// Rounds of every size, back to back on one pool, so a helper that wakes late for one round meets
// the next: each index must be called exactly once per round, on a worker the pool has.
TEST(WorkerPool, EveryIndexOnceInEveryRound) {
  WorkerPool pool(4, "pool_test");
  ASSERT_GE(pool.threads(), 1u);
  for (size_t round = 0; round < 2000; ++round) {
    const size_t count = round % 37;
    std::vector<std::atomic<int>> calls(count);
    std::atomic<bool> bad_worker{false};
    pool.for_each_index(count, [&](size_t index, unsigned worker) {
      calls[index].fetch_add(1);
      if (worker >= pool.threads())
        bad_worker = true;
    });
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(calls[i].load(), 1) << "round " << round << " index " << i;
    ASSERT_FALSE(bad_worker);
  }
}

TEST(WorkerPool, AThrowOnTheCallingThreadComesBackAfterTheRound) {
  WorkerPool pool(3, "pool_test");
  // The helpers hold their first index until the caller has thrown, so on a loaded machine they
  // cannot take every index before the calling thread gets one.
  std::atomic<bool> thrown{false};
  EXPECT_THROW(pool.for_each_index(100000,
                                   [&](size_t, unsigned worker) {
                                     if (worker == 0) {
                                       thrown = true;
                                       thrown.notify_all();
                                       throw std::runtime_error("stop");
                                     }
                                     thrown.wait(false);
                                   }),
               std::runtime_error);
  // The pool is still whole: the next round covers every index.
  std::atomic<size_t> next_round{0};
  pool.for_each_index(100, [&](size_t, unsigned) { next_round.fetch_add(1); });
  EXPECT_EQ(next_round.load(), 100u);
}

}  // namespace
}  // namespace zarovadav2::support
