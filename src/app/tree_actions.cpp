/*
 * Carries out user edits on the folder tree, which is a flat list of nodes linked by index.
 * Handlers that change check marks write the files or subtrees first, bring the folder marks into
 * line, and call recount_selection_tokens last, so that the count sees the finished selection.
 * Handlers that change expanded flags raise tree_revision instead and leave the token count alone.
 */
#include "app/tree_actions.hpp"

#include <fmt/format.h>

#include "app/external.hpp"
#include "app/helpers.hpp"
#include "app/message_boxes.hpp"
#include "platform/message_box.hpp"
#include "scan/smart_default.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "tree/path_map.hpp"

namespace zarovadav2::app::actions {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

// Nodes are named by their index in the tree list, so an index at or past the end names nothing.
// Handlers that take an index check it here before using it.
bool valid(const AppState& state, std::size_t node) {
  return node < state.tree.size();
}

// A folder with children takes the mark its children agree on; anything else keeps its own.
records::CheckState derived_mark(const std::vector<tree::TreeNode>& nodes,
                                 const tree::TreeNode& node) {
  if (!node.is_dir || node.children.empty())
    return node.check;
  // Both flags start true and a child can clear them. One Checked and one Unchecked child clear
  // one flag each, giving Partial; a single Partial child clears both at once.
  bool all_checked = true;
  bool all_unchecked = true;
  for (std::size_t child : node.children) {
    if (child >= nodes.size())
      continue;
    const records::CheckState mark = nodes[child].check;
    all_checked = all_checked && mark == records::CheckState::Checked;
    all_unchecked = all_unchecked && mark == records::CheckState::Unchecked;
  }
  if (all_checked)
    return records::CheckState::Checked;
  return all_unchecked ? records::CheckState::Unchecked : records::CheckState::Partial;
}

}  // namespace

void rederive_upward(AppState& state, std::size_t node) {
  std::optional<std::size_t> current = node;
  while (current && valid(state, *current)) {
    tree::TreeNode& at = state.tree[*current];
    const records::CheckState mark = derived_mark(state.tree, at);
    // A folder's mark depends only on its direct children, so once a mark stays the same this
    // change can't alter the folders above and the climb can stop.
    if (mark == at.check)
      return;
    at.check = mark;
    current = tree::parent_node_index(state, *current);
  }
}

void toggle_check(AppState& state, std::size_t node) {
  if (!valid(state, node)) {
    kLog.warn("Attempted to toggle check state for invalid node ID: {}", node);
    return;
  }
  // Partial counts as marked here, so toggling a partly selected folder clears it; a second toggle
  // then selects the whole of it.
  const records::CheckState next = state.tree[node].check == records::CheckState::Unchecked
                                       ? records::CheckState::Checked
                                       : records::CheckState::Unchecked;
  tree::set_subtree_checked(state.tree, node, next);
  // The climb starts at the parent because the call above has just set the node itself. A node
  // without a parent needs no climb.
  if (std::optional<std::size_t> parent = tree::parent_node_index(state, node))
    rederive_upward(state, *parent);
  recount_selection_tokens(state);
  kLog.trace("Toggled check state for node {}", node);
}

// A file has nothing to expand, so it is ignored and tree_revision stays as it was.
void toggle_expand(AppState& state, std::size_t node) {
  if (!valid(state, node)) {
    kLog.warn("Attempted to toggle expand state for invalid node ID: {}", node);
    return;
  }
  tree::TreeNode& at = state.tree[node];
  if (!at.is_dir)
    return;
  at.expanded = !at.expanded;
  ++state.tree_revision;
  kLog.trace("Toggled expand state for node {}", node);
}

// The marking starts at the root, so there are no folders above it to re-derive.
void check_all(AppState& state, bool checked) {
  if (!state.root_node || !valid(state, *state.root_node))
    return;
  tree::set_subtree_checked(
      state.tree, *state.root_node,
      checked ? records::CheckState::Checked : records::CheckState::Unchecked);
  recount_selection_tokens(state);
  if (checked)
    kLog.info("Selected all nodes.");
  else
    kLog.info("Deselected all nodes.");
}

// Replaces the current selection rather than adding to it: a file that was checked by hand loses
// its mark unless the defaults pick it. With three files of which one is picked, the other two end
// up Unchecked and the status reports 1.
void auto_add(AppState& state) {
  if (!state.root_folder) {
    state.status_text = "No directory open to auto-add files.";
    state.status_kind = StatusKind::Warning;
    return;
  }
  std::size_t added = 0;
  for (tree::TreeNode& node : state.tree) {
    if (node.is_dir) {
      node.check = records::CheckState::Unchecked;
      continue;
    }
    // The choice rests on the path below the open folder and the file size, so the names of
    // directories above the root play no part.
    const std::string relative = tree::root_relative_text(node.path, *state.root_folder);
    const bool pick = scan::is_smart_default_file(relative, node.size);
    node.check = pick ? records::CheckState::Checked : records::CheckState::Unchecked;
    added += pick ? 1 : 0;
  }
  // Folder marks follow from the marks of the files inside, so this waits until the loop has
  // settled all of them.
  if (state.root_node && valid(state, *state.root_node))
    tree::update_dir_check_states(state.tree, *state.root_node);
  recount_selection_tokens(state);
  state.status_text = fmt::format("Auto added {} files using Parcelon defaults.", added);
  state.status_kind = StatusKind::Success;
}

void expand_all(AppState& state) {
  if (!state.root_node || !valid(state, *state.root_node))
    return;
  tree::set_subtree_expanded(state.tree, *state.root_node, true);
  ++state.tree_revision;
  kLog.info("Expanded all nodes.");
}

void collapse_all(AppState& state) {
  if (!state.root_node || !valid(state, *state.root_node))
    return;
  tree::set_subtree_expanded(state.tree, *state.root_node, false);
  // The call above closes the root along with the rest of the subtree, so it is opened again here;
  // otherwise only the root row would be left to see.
  state.tree[*state.root_node].expanded = true;
  ++state.tree_revision;
  kLog.info("Collapsed all nodes (except root).");
}

void check_children(AppState& state, std::size_t node, bool checked) {
  if (!valid(state, node) || !state.tree[node].is_dir)
    return;
  const records::CheckState mark =
      checked ? records::CheckState::Checked : records::CheckState::Unchecked;
  for (std::size_t child : state.tree[node].children) {
    if (valid(state, child))
      tree::set_subtree_checked(state.tree, child, mark);
  }
  // Starts at the node itself, unlike toggle_check, because only the children were written. An
  // empty folder therefore keeps its own mark, and the climb stops at once.
  rederive_upward(state, node);
  recount_selection_tokens(state);
  if (checked)
    kLog.debug("Selected all children of node {}", node);
  else
    kLog.debug("Deselected all children of node {}", node);
}

void open_node_externally(AppState& state, std::size_t node) {
  if (!valid(state, node)) {
    kLog.warn("Attempted to open invalid node ID externally: {}", node);
    return;
  }
  // This text form may lose characters, so it serves only the log and the message box; the open
  // call below works from the path itself.
  const std::string path = support::path_to_text_lossy(state.tree[node].path);
  kLog.info("Attempting to open path externally: {}", path);
  support::Result<void> opened = app::open_externally(state.tree[node].path.string());
  if (opened.ok())
    return;
  const std::string error = opened.error().message();
  kLog.error("Failed to open path externally: {}", error);
  state.status_text = fmt::format("Error opening path: {}", error);
  show_message_box(state, platform::MessageLevel::Error, "Open Error",
                   fmt::format("Could not open '{}':\n{}", path, error));
}

}  // namespace zarovadav2::app::actions
