/*
 * Runs posted jobs on a small fixed set of detached threads fed from one queue. post appends under
 * the mutex and wakes one thread; each thread loops in serve, takes the front job and runs it with
 * the mutex released. The first post creates the pool.
 */
#include "preview/worker_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "preview/preview_log.hpp"
#include "support/named_thread.hpp"

namespace zarovadav2::preview {
namespace {

// Never destroyed: its threads may still run when static destructors would.
struct Pool {
  // Guards the queue. It is never held while a job runs, so a slow job does not block post or the
  // other threads.
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::function<void()>> queue;

  void serve() {
    while (true) {
      // Declared inside the loop so that the job and whatever it captured are destroyed before the
      // thread waits again.
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping and after each wake-up. A job posted while
        // every thread was busy is therefore still found, and a spurious wake-up does not reach
        // front() on an empty queue.
        arrived.wait(lock, [&] { return !queue.empty(); });
        job = std::move(queue.front());
        queue.pop_front();
      }
      // An exception leaving a thread's function would end the whole program, so both kinds are
      // stopped here.
      try {
        job();
      } catch (const std::exception& error) {
        kPreviewLog.error("A preview job failed: {}", error.what());
      } catch (...) {
        kPreviewLog.error("A preview job failed");
      }
    }
  }
};

Pool& pool() {
  // A function-local static is initialised once even when several threads post first at the same
  // moment; the others wait until the threads have been started.
  static Pool* instance = [] {
    auto* made = new Pool;
    for (unsigned i = 0; i < PreviewPool::thread_count(); ++i) {
      // The thread gets the pool's pointer directly, because the static is not set until this
      // lambda returns.
      std::thread thread = support::start_named_thread(
          "preview-worker", "Failed to spawn preview worker thread", [made] { made->serve(); });
      // Destroying a std::thread that is still joinable ends the program, and nothing here ever
      // joins.
      thread.detach();
    }
    return made;
  }();
  return *instance;
}

}  // namespace

unsigned PreviewPool::thread_count() {
  // hardware_concurrency may return 0 when the count is unknown, which gives 2 threads; 3 cores
  // give 3 and 16 give 4.
  return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

void PreviewPool::post(std::function<void()> job) {
  Pool& shared = pool();
  {
    std::lock_guard lock(shared.mutex);
    shared.queue.push_back(std::move(job));
  }
  shared.arrived.notify_one();
}

}  // namespace zarovadav2::preview
