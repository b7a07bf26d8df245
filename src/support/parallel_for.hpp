#pragma once

// Work shared among threads: how many threads a job gets, a pool of helper threads kept for many
// rounds, and a single round on a pool made for it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarovadav2::support {

// How many threads share `items` pieces of work when each thread should get at least
// `items_per_thread`: at least one, at most the cores (and never more than eight).
unsigned worker_threads(std::size_t items, std::size_t items_per_thread);

// The calling thread and up to `threads - 1` helper threads named `name`, kept for many rounds of
// work: starting a thread costs far more than waking one, and a job done in many short rounds
// (to bound the memory held between them) would otherwise pay the start for every round. Where a
// helper can't be started, the threads that did start do its share.
class WorkerPool {
 public:
  WorkerPool(unsigned threads, const std::string& name);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls `each(index, worker)` for every index below `count`, handing the indexes out one at a
  // time to the calling thread (worker 0) and the helpers (workers 1 and up), and returns once
  // every call has returned. A call that throws on a helper ends only that helper's share of the
  // round (it is logged); one that throws on the calling thread is rethrown once the round is over.
  void for_each_index(std::size_t count,
                      const std::function<void(std::size_t index, unsigned worker)>& each);
  unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

 private:
  struct Round;
  void serve(unsigned worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Round* round_ = nullptr;
  std::size_t round_number_ = 0;
  unsigned busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

// One round on a pool of `threads` made for it.
void parallel_for_each_index(std::size_t count, unsigned threads, const std::string& name,
                             const std::function<void(std::size_t index, unsigned worker)>& each);

}  // namespace zarovadav2::support
