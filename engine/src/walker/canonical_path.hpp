#pragma once

#include <string>

namespace condensa::walker {

// `path` with every link, "." and ".." resolved, as realpath(3) gives it; empty when that fails
// (a missing or unreadable component).
std::string canonical_path(const std::string& path);

}  // namespace condensa::walker
