#pragma once

// The pool of threads that runs preview jobs.

#include <functional>

namespace zarovadav2::preview {

// The process-wide pool that preview jobs run on: a few threads named "preview-worker", started
// on the first post and never stopped (exit does not wait for them). Jobs run in the order they
// were posted, several at once; nothing is ever cancelled. An exception that escapes a job is
// logged and ends only that job.
class PreviewPool {
 public:
  // Queues `job` and returns at once; fire and forget. Any thread. Should not one pool thread
  // start, the program stops ("Failed to spawn preview worker thread: {}").
  static void post(std::function<void()> job);

  // The number of pool threads: the cores, at least 2 and at most 4.
  static unsigned thread_count();
};

}  // namespace zarovadav2::preview
