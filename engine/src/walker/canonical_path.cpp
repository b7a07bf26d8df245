/*
 * Resolves a path through realpath, copying the buffer it allocates into a std::string before
 * freeing it.
 */
#include "walker/canonical_path.hpp"

#include <cstdlib>

namespace condensa::walker {

std::string canonical_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string canonical(resolved);
  std::free(resolved);
  return canonical;
}

}  // namespace condensa::walker
