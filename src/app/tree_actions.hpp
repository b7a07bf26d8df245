#pragma once

// The handlers of the queued actions that edit the open folder's tree: check marks, expanded
// flags, the smart auto-add and the external open. Window thread only; none of them is subject
// to the busy rule, so they also act on the nodes a running scan has delivered so far. Logs
// under zarovadav2::app::actions:
//   "Attempted to toggle check state for invalid node ID: {}" (warning)
//   "Attempted to toggle expand state for invalid node ID: {}" (warning)
//   "Attempted to open invalid node ID externally: {}" (warning)
//   "Selected all nodes." / "Deselected all nodes." / "Expanded all nodes." /
//   "Collapsed all nodes (except root)." (info)
//   "Failed to open path externally: {}" (error), with the status "Error opening path: {}" and
//   the modal "Open Error" box.

#include <cstddef>

#include "app/state.hpp"

namespace zarovadav2::app::actions {

// Unchecked becomes Checked for the node and its subtree; Checked and Partial become Unchecked.
// The folders above are re-derived up to the first one whose mark does not change.
void toggle_check(AppState& state, std::size_t node);
void toggle_expand(AppState& state, std::size_t node);
void check_all(AppState& state, bool checked);
// Status "Auto added {} files using Parcelon defaults." (Success), or "No directory open to
// auto-add files." (Warning) without a folder.
void auto_add(AppState& state);
void expand_all(AppState& state);
// Every folder closes except the root, which keeps showing its children.
void collapse_all(AppState& state);
void check_children(AppState& state, std::size_t node, bool checked);
void open_node_externally(AppState& state, std::size_t node);

// Re-derives `node`'s mark from its children, then its parent's, stopping at the first node
// whose mark does not change.
void rederive_upward(AppState& state, std::size_t node);

}  // namespace zarovadav2::app::actions
