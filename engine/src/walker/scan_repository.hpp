#pragma once

#include <string>
#include <vector>

#include "condensa/walk.hpp"
#include "walker/walk.hpp"

namespace condensa {

// The walk's entry filter: leaves out any entry named ".git" and folders named like an entry of
// `excludes`. Files are never left out by `excludes`.
bool walk_filter_entry(const walker::WalkEntry& entry, const std::vector<std::string>& excludes);

}  // namespace condensa
