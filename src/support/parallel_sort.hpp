#pragma once

// Sorting a long list on several threads: the walk of a large tree and a long file list hand
// their paths over unsorted, and one thread sorting 100,000 paths that share long prefixes is a
// visible part of a pack.
//
// Thread rules: `less` is called from several threads at once and must only read.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "support/parallel_for.hpp"

namespace zarovadav2::support {

// Below this many items a thread sorts faster than helpers start.
inline constexpr std::size_t kItemsPerSortingThread = 8192;

// Sorts `items` by `less` as std::sort does: equal parts sorted side by side, then merged in
// pairs, each round's merges side by side. Items that compare equal may end in any order.
template <typename T, typename Less>
void sort_on_threads(std::vector<T>& items, Less less) {
  const unsigned threads = worker_threads(items.size(), kItemsPerSortingThread);
  if (threads < 2) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<std::size_t> bounds;
  for (unsigned part = 0; part <= threads; ++part)
    bounds.push_back(items.size() * part / threads);
  WorkerPool pool(threads, "sort");
  pool.for_each_index(threads, [&](std::size_t part, unsigned) {
    std::sort(items.begin() + bounds[part], items.begin() + bounds[part + 1], less);
  });
  std::vector<T> merged(items.size());
  while (bounds.size() > 2) {
    const std::size_t parts = bounds.size() - 1;
    pool.for_each_index((parts + 1) / 2, [&](std::size_t pair, unsigned) {
      const auto first = std::make_move_iterator(items.begin() + bounds[2 * pair]);
      const auto middle =
          std::make_move_iterator(items.begin() + bounds[std::min(2 * pair + 1, parts)]);
      const auto last =
          std::make_move_iterator(items.begin() + bounds[std::min(2 * pair + 2, parts)]);
      std::merge(first, middle, middle, last, merged.begin() + bounds[2 * pair], less);
    });
    items.swap(merged);
    std::vector<std::size_t> joined;
    for (std::size_t i = 0; i < bounds.size(); i += 2)
      joined.push_back(bounds[i]);
    if (joined.back() != items.size())
      joined.push_back(items.size());
    bounds = std::move(joined);
  }
}

}  // namespace zarovadav2::support
