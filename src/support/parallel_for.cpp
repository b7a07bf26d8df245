#include "support/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "support/named_thread.hpp"

namespace zarovadav2::support {

struct WorkerPool::Round {
  std::size_t count;
  const std::function<void(std::size_t, unsigned)>& each;
  std::atomic<std::size_t> next{0};

  void work(unsigned worker) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      each(i, worker);
  }
};

unsigned worker_threads(std::size_t items, std::size_t items_per_thread) {
  constexpr unsigned kMaxThreads = 8;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  const std::size_t wanted = items / std::max<std::size_t>(items_per_thread, 1);
  return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, cores));
}

WorkerPool::WorkerPool(unsigned threads, const std::string& name) {
  for (unsigned worker = 1; worker < threads; ++worker) {
    Result<std::thread> started = try_start_named_thread(name, [this, worker] { serve(worker); });
    if (!started.ok())
      break;
    helpers_.push_back(std::move(started).value());
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_)
    helper.join();
}

void WorkerPool::serve(unsigned worker) {
  std::size_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || round_number_ != seen; });
    if (stopping_)
      return;
    seen = round_number_;
    Round* round = round_;
    if (round == nullptr)
      continue;  // woke too late: that round is over
    ++busy_;
    lock.unlock();
    // A throwing call ends this share only; the round's other threads finish its indexes.
    try {
      round->work(worker);
    } catch (...) {
      lock.lock();
      --busy_;
      done_.notify_all();
      throw;
    }
    lock.lock();
    --busy_;
    done_.notify_all();
  }
}

void WorkerPool::for_each_index(std::size_t count,
                                const std::function<void(std::size_t, unsigned)>& each) {
  Round round{count, each};
  if (!helpers_.empty() && count > 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      round_ = &round;
      ++round_number_;
    }
    // Only for a round of theirs: a wake for nothing would take every helper off its core.
    wake_.notify_all();
  }
  // The helpers hold a pointer to this frame's round: it is over before the frame ends, even when
  // the caller's share throws.
  std::exception_ptr failure;
  try {
    round.work(0);
  } catch (...) {
    round.next.store(count, std::memory_order_relaxed);
    failure = std::current_exception();
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every helper that woke for this round has left it once `busy_` is back to zero; one that
    // wakes later finds no index left but must not see a dead round either.
    round.next.store(count, std::memory_order_relaxed);
    done_.wait(lock, [&] { return busy_ == 0; });
    round_ = nullptr;
  }
  if (failure)
    std::rethrow_exception(failure);
}

void parallel_for_each_index(std::size_t count, unsigned threads, const std::string& name,
                             const std::function<void(std::size_t index, unsigned worker)>& each) {
  WorkerPool pool(static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(threads, 1u))),
                  name);
  pool.for_each_index(count, each);
}

}  // namespace zarovadav2::support
