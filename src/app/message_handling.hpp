#pragma once

// The window's side of the folder scan: the scan's nodes put into the tree, the scan messages
// applied as they arrive and at the scan's end, and the walk over the scanned files. Window thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {

// Appends one node from a scan: records it in the path index, recognises the root, links it
// under its parent folder or parks it until the parent arrives, and counts it.
void insert_scan_node(tree::TreeState& tree, tree::TreeNode node);

// Applies every queued scan message without waiting. The Finished message (or a channel that
// closes without one) ends the scan: status, usage event, orphan report, sorting, the saved
// project state, the selection total, auto-expansion and the secret-marker scan.
void handle_scan_messages(AppState& state);

// The next file node at or after `position` (advanced past it) that lies under `root_folder`,
// as a root-relative path.
std::optional<std::string> next_file_rel_path(const std::vector<tree::TreeNode>& nodes,
                                              std::size_t& position,
                                              const std::filesystem::path& root_folder);

}  // namespace zarovadav2::app
