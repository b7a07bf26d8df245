#include "support/parallel_sort.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zarovadav2::support {
namespace {

// Lengths that split into every number of parts a machine of up to eight cores makes, odd ones
// included (a part left over in a merge round), with many equal items.
TEST(SortOnThreads, SameOrderAsOneThreadForEveryNumberOfParts) {
  std::mt19937 random(11);
  for (size_t parts = 0; parts <= 9; ++parts) {
    const size_t length = parts * kItemsPerSortingThread + parts * 3;
    std::vector<std::string> items;
    for (size_t i = 0; i < length; ++i)
      items.push_back("src/dir" + std::to_string(random() % 50) + "/f" +
                      std::to_string(random() % 4000));
    std::vector<std::string> expected = items;
    std::sort(expected.begin(), expected.end());
    sort_on_threads(items, std::less<>());
    ASSERT_EQ(items, expected) << length;
  }
}

}  // namespace
}  // namespace zarovadav2::support
