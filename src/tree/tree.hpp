#pragma once

// The opened folder's tree (`TreeState`, window thread only): orphans waiting for their parent,
// the selection counts, sorting, check and expand marks, the checked paths and the search.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tree/path_index.hpp"
#include "tree/path_map.hpp"
#include "tree/scan_stats.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::tree {

// A node parked until its parent folder arrives.
struct OrphanEntry {
  std::size_t index = 0;
  std::filesystem::path path;
};

// Nodes waiting for their parent, under the parent's path, in arrival order.
using OrphanMap = PathMap<std::vector<OrphanEntry>>;

// The tree's files and how many of them are Checked (folder marks are not counted).
struct SelectionCounts {
  std::size_t files = 0;
  std::size_t checked_files = 0;

  bool operator==(const SelectionCounts&) const = default;
};

// The counts of `selection_counts` with the state of the tree they were taken from.
struct SelectionCountsMemo {
  bool taken = false;
  std::uint64_t selection_revision = 0;
  std::uint64_t tree_revision = 0;
  std::size_t node_count = 0;
  const TreeNode* nodes = nullptr;
  SelectionCounts counts;
};

// The opened folder's tree, touched only on the window thread. Nodes are appended while a scan
// runs and never removed or moved until the next scan empties the list, so indices stay valid.
struct TreeState {
  std::vector<TreeNode> tree;
  std::optional<std::size_t> root_node;
  std::optional<std::filesystem::path> root_folder;
  PathIndex path_index;
  OrphanMap orphan_nodes;
  tree::ScanStats scan_stats;
  // Bumped by every change of the tree's shape, child order or expanded flags, so that the
  // window rebuilds its list of visible rows only after a change.
  std::uint64_t tree_revision = 0;
  // Bumped whenever the check marks may have changed: by a loaded selection and by every token
  // recount, which follows each change of marks the window makes.
  std::uint64_t selection_revision = 0;
  // Window thread only, like the rest of the tree.
  mutable SelectionCountsMemo selection_memo;
};

// The file counts of the status bar. Walks the node list only when `selection_revision`,
// `tree_revision`, the node count or the node storage changed since the last call; otherwise it
// reads the memo.
SelectionCounts selection_counts(const TreeState& state);

// The last component as text, else the whole path as text, else "[Invalid Path]".
std::string display_name(const TreeNode& node);

std::optional<std::size_t> parent_node_index(const TreeState& state, std::size_t index);

// Orders every child list below `start`: folders first, then by lower-cased name, then by the
// previous order. Only child lists change.
void sort_tree_children(std::vector<TreeNode>& nodes, std::optional<std::size_t> start);

void set_subtree_checked(std::vector<TreeNode>& nodes, std::size_t index,
                         records::CheckState state);
void set_subtree_expanded(std::vector<TreeNode>& nodes, std::size_t index, bool expanded);

// Recomputes the tri-state marks of the folders at and below `index` from their children.
void update_dir_check_states(std::vector<TreeNode>& nodes, std::size_t index);

// The checked files as sorted, unique, root-relative paths with forward slashes.
std::vector<std::string> collect_selected_paths(const TreeState& state);

// The next checked file at or after `position` (advanced past it), root-relative.
std::optional<std::string> next_checked_file_path(const std::vector<TreeNode>& nodes,
                                                  std::size_t& position,
                                                  const std::filesystem::path& root_folder);

// `query` must already be lower-cased with full Unicode lower-casing.
bool node_matches_search(const std::vector<TreeNode>& nodes, std::size_t index,
                         std::string_view query);
void search_tree(const std::vector<TreeNode>& nodes, std::size_t index, unsigned depth,
                 std::string_view query, std::vector<std::pair<std::size_t, unsigned>>& rows);

// Decimal digits grouped by commas: 1234567 -> "1,234,567".
std::string format_thousands(std::uint64_t value);

}  // namespace zarovadav2::tree
