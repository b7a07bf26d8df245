/*
 * Works on a tree kept as a flat node list in which folders refer to their children by index. Some
 * functions follow those child indices to sort, mark, expand or search a subtree; others scan the
 * list from front to back to count or list checked files. Indices outside the list are tolerated
 * in the walks. Marks set on a subtree do not reach the folders above it until
 * update_dir_check_states is run from a common ancestor.
 */
#include "tree/tree.hpp"

#include <algorithm>

#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::tree {
namespace {

// Holds the lowercased name so that it is computed once per child and not in every comparison. The
// kind is 0 for folders and 1 for files, which puts folders first.
struct SortKey {
  int kind = 0;
  std::string name;
  std::size_t position = 0;
  std::size_t index = 0;
};

bool sort_key_less(const SortKey& left, const SortKey& right) {
  if (left.kind != right.kind)
    return left.kind < right.kind;
  if (int order = left.name.compare(right.name); order != 0)
    return order < 0;
  // Names that differ only in case, such as "README" and "readme", tie above; their old positions
  // then decide, which gives std::sort a fixed result.
  return left.position < right.position;
}

}  // namespace

std::string display_name(const TreeNode& node) {
  return support::path_display_name(node.path);
}

std::optional<std::size_t> parent_node_index(const TreeState& state, std::size_t index) {
  if (index >= state.tree.size())
    return std::nullopt;
  // Kept in a local because parent_key returns a string view, which does not own the characters it
  // refers to.
  const std::string key = path_key(state.tree[index].path);
  std::optional<std::string_view> parent = parent_key(key);
  if (!parent)
    return std::nullopt;
  const std::size_t* found = state.path_index.find_key(*parent);
  if (!found)
    return std::nullopt;
  return *found;
}

void sort_tree_children(std::vector<TreeNode>& nodes, std::optional<std::size_t> start) {
  if (!start || *start >= nodes.size() || !nodes[*start].is_dir || nodes[*start].children.empty())
    return;
  std::vector<std::size_t>& children = nodes[*start].children;
  if (children.size() >= 2) {
    std::vector<SortKey> keys;
    keys.reserve(children.size());
    for (std::size_t position = 0; position < children.size(); ++position) {
      const std::size_t child = children[position];
      SortKey key;
      key.position = position;
      key.index = child;
      if (child < nodes.size()) {
        key.kind = nodes[child].is_dir ? 0 : 1;
        key.name = support::to_lower(display_name(nodes[child]));
      } else {
        // An index outside the list is kept, not dropped; with its empty name it sorts ahead of
        // the named files.
        key.kind = 1;
      }
      keys.push_back(std::move(key));
    }
    std::sort(keys.begin(), keys.end(), sort_key_less);
    for (std::size_t position = 0; position < keys.size(); ++position)
      children[position] = keys[position].index;
  }
  // Copied: the recursion sorts other nodes' lists, never this one again.
  const std::vector<std::size_t> order = nodes[*start].children;
  for (std::size_t child : order)
    sort_tree_children(nodes, child);
}

// Marks the node and everything below it, using an explicit stack so deep folders do not deepen
// the call stack. Changing marks this way does not raise selection_revision, which the function
// has no access to.
void set_subtree_checked(std::vector<TreeNode>& nodes, std::size_t index,
                         records::CheckState state) {
  std::vector<std::size_t> stack{index};
  while (!stack.empty()) {
    const std::size_t current = stack.back();
    stack.pop_back();
    if (current >= nodes.size())
      continue;
    TreeNode& node = nodes[current];
    node.check = state;
    if (node.is_dir)
      stack.insert(stack.end(), node.children.begin(), node.children.end());
  }
}

// Only folders are changed; files and invalid indices are dropped when they come off the stack.
void set_subtree_expanded(std::vector<TreeNode>& nodes, std::size_t index, bool expanded) {
  std::vector<std::size_t> stack{index};
  while (!stack.empty()) {
    const std::size_t current = stack.back();
    stack.pop_back();
    if (current >= nodes.size() || !nodes[current].is_dir)
      continue;
    TreeNode& node = nodes[current];
    node.expanded = expanded;
    stack.insert(stack.end(), node.children.begin(), node.children.end());
  }
}

void update_dir_check_states(std::vector<TreeNode>& nodes, std::size_t index) {
  if (index >= nodes.size())
    return;
  // Children are brought up to date first, since a folder's mark is worked out from theirs.
  for (std::size_t child : nodes[index].children)
    update_dir_check_states(nodes, child);
  TreeNode& node = nodes[index];
  // Files and empty folders have nothing to derive a mark from and keep their own.
  if (!node.is_dir || node.children.empty())
    return;
  bool any_checked = false;
  bool any_unchecked = false;
  bool partial = false;
  for (std::size_t child : node.children) {
    if (child >= nodes.size())
      continue;
    switch (nodes[child].check) {
      case records::CheckState::Checked:
        any_checked = true;
        break;
      case records::CheckState::Unchecked:
        any_unchecked = true;
        break;
      case records::CheckState::Partial:
        partial = true;
        break;
    }
    if (partial || (any_checked && any_unchecked))
      break;
  }
  // One checked and one unchecked child give Partial, two checked give Checked. A folder whose
  // child indices are all out of range also ends up Partial, as neither flag was set.
  if (partial || (any_checked && any_unchecked) || (!any_checked && !any_unchecked))
    node.check = records::CheckState::Partial;
  else
    node.check = any_checked ? records::CheckState::Checked : records::CheckState::Unchecked;
}

SelectionCounts selection_counts(const TreeState& state) {
  // The memo is written even though state is const. It counts as current only if both revisions,
  // the node count and the list's address match, so code that edits marks in place must raise
  // selection_revision or the old counts are returned.
  SelectionCountsMemo& memo = state.selection_memo;
  if (memo.taken && memo.selection_revision == state.selection_revision &&
      memo.tree_revision == state.tree_revision && memo.node_count == state.tree.size() &&
      memo.nodes == state.tree.data())
    return memo.counts;
  SelectionCounts counts;
  for (const TreeNode& node : state.tree) {
    if (node.is_dir)
      continue;
    ++counts.files;
    if (node.check == records::CheckState::Checked)
      ++counts.checked_files;
  }
  memo = SelectionCountsMemo{
      true,  state.selection_revision, state.tree_revision, state.tree.size(), state.tree.data(),
      counts};
  return counts;
}

std::optional<std::string> next_checked_file_path(const std::vector<TreeNode>& nodes,
                                                  std::size_t& position,
                                                  const std::filesystem::path& root_folder) {
  while (position < nodes.size()) {
    // The position moves on before the test, so a hit leaves it just past the returned node and
    // the next call resumes there. Start at 0 for a full pass; the order is that of the list, not
    // the sorted view.
    const TreeNode& node = nodes[position++];
    if (!node.is_dir && node.check == records::CheckState::Checked)
      return root_relative_text(node.path, root_folder);
  }
  return std::nullopt;
}

std::vector<std::string> collect_selected_paths(const TreeState& state) {
  std::vector<std::string> paths;
  if (!state.root_folder)
    return paths;
  std::size_t position = 0;
  while (std::optional<std::string> path =
             next_checked_file_path(state.tree, position, *state.root_folder))
    paths.push_back(std::move(*path));
  // Sorting puts equal texts side by side, which unique needs in order to remove them.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// The query must already be lowercase, because only the node's name is lowered here. An empty
// query matches before the index is even looked at.
bool node_matches_search(const std::vector<TreeNode>& nodes, std::size_t index,
                         std::string_view query) {
  if (query.empty())
    return true;
  if (index >= nodes.size())
    return false;
  const TreeNode& node = nodes[index];
  if (support::to_lower(display_name(node)).find(query) != std::string::npos)
    return true;
  if (!node.is_dir)
    return false;
  // A folder also matches through anything below it, expanded or not, which keeps the path to a
  // hit visible.
  for (std::size_t child : node.children) {
    if (node_matches_search(nodes, child, query))
      return true;
  }
  return false;
}

void search_tree(const std::vector<TreeNode>& nodes, std::size_t index, unsigned depth,
                 std::string_view query, std::vector<std::pair<std::size_t, unsigned>>& rows) {
  if (!node_matches_search(nodes, index, query))
    return;
  rows.emplace_back(index, depth);
  if (index >= nodes.size())
    return;
  const TreeNode& node = nodes[index];
  // A collapsed folder gets its own row, but the hits inside it get none until it is expanded.
  if (!node.is_dir || !node.expanded)
    return;
  // Each child is tested on its own, so a folder matching by name does not bring in children that
  // do not match.
  for (std::size_t child : node.children)
    search_tree(nodes, child, depth + 1, query, rows);
}

std::string format_thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three. For 1234567 that is at i = 1
    // with six left and i = 4 with three left, giving "1,234,567"; the test on i prevents a
    // leading comma in 123.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace zarovadav2::tree
