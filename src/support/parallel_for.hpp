#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zarovadav2::support {

// How many threads share `items` pieces of work when each thread should get at least
// `items_per_thread`: at least one, at most the cores (and never more than eight).
unsigned worker_threads(std::size_t items, std::size_t items_per_thread);

// Calls `each(index, worker)` for every index below `count`, handing the indexes out one at a
// time to the calling thread (worker 0) and up to `threads - 1` helper threads named `name`
// (workers 1 and up), and returns once every call has returned. Where a helper can't be started,
// the threads that did start do its share. A call that throws on a helper ends only that helper's
// share (it is logged); one that throws on the calling thread is rethrown once the helpers are
// done.
void parallel_for_each_index(std::size_t count, unsigned threads, const std::string& name,
                             const std::function<void(std::size_t index, unsigned worker)>& each);

}  // namespace zarovadav2::support
