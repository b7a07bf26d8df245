#include "support/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "support/named_thread.hpp"

namespace zarovadav2::support {

unsigned worker_threads(std::size_t items, std::size_t items_per_thread) {
  constexpr unsigned kMaxThreads = 8;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  const std::size_t wanted = items / std::max<std::size_t>(items_per_thread, 1);
  return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, cores));
}

void parallel_for_each_index(std::size_t count, unsigned threads, const std::string& name,
                             const std::function<void(std::size_t index, unsigned worker)>& each) {
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      each(i, worker);
  };
  std::vector<std::thread> helpers;
  const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  for (unsigned worker = 1; worker < wanted; ++worker) {
    Result<std::thread> started = try_start_named_thread(name, [&work, worker] { work(worker); });
    if (!started.ok())
      break;
    helpers.push_back(std::move(started).value());
  }
  // The helpers hold references into this frame: they are joined even when the caller's share
  // throws.
  std::exception_ptr failure;
  try {
    work(0);
  } catch (...) {
    next.store(count, std::memory_order_relaxed);
    failure = std::current_exception();
  }
  for (std::thread& helper : helpers)
    helper.join();
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace zarovadav2::support
