/*
 * Turns each queued user request into a call on the application state. Requests enter through
 * push_action and wait in `state.pending_actions` until process_actions takes the whole batch and
 * visits each payload, which picks the matching ActionHandlers overload. Most overloads hand the
 * shared state, plus the node, options or folder carried by the request, to a function that does
 * the work. Nothing is returned to the caller, so results show up only through the state and the
 * log.
 */
#include "app/actions.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "app/desktop_entry_actions.hpp"
#include "app/generation_actions.hpp"
#include "app/scan_actions.hpp"
#include "app/selection_actions.hpp"
#include "app/tree_actions.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

}  // namespace

void ActionHandlers::operator()(const UiAction::ToggleCheckState& request) const {
  actions::toggle_check(state, request.node);
}
void ActionHandlers::operator()(const UiAction::ToggleExpandState& request) const {
  actions::toggle_expand(state, request.node);
}
// Selecting and deselecting share one function, here and for children below; the flag alone sets
// the direction.
void ActionHandlers::operator()(const UiAction::SelectAllNodes&) const {
  actions::check_all(state, true);
}
void ActionHandlers::operator()(const UiAction::DeselectAllNodes&) const {
  actions::check_all(state, false);
}
void ActionHandlers::operator()(const UiAction::AutoAddSmartSelection&) const {
  actions::auto_add(state);
}
void ActionHandlers::operator()(const UiAction::ExpandAllNodes&) const {
  actions::expand_all(state);
}
void ActionHandlers::operator()(const UiAction::CollapseAllNodes&) const {
  actions::collapse_all(state);
}
void ActionHandlers::operator()(const UiAction::SelectAllChildren& request) const {
  actions::check_children(state, request.node, true);
}
void ActionHandlers::operator()(const UiAction::DeselectAllChildren& request) const {
  actions::check_children(state, request.node, false);
}
void ActionHandlers::operator()(const UiAction::OpenNodeExternally& request) const {
  actions::open_node_externally(state, request.node);
}
void ActionHandlers::operator()(const UiAction::SaveSelection&) const {
  save_selection_action(state);
}
void ActionHandlers::operator()(const UiAction::LoadSelection&) const {
  load_selection_action(state);
}
void ActionHandlers::operator()(const UiAction::GenerateReport& request) const {
  actions::generate_report(state, request.options);
}
void ActionHandlers::operator()(const UiAction::CopyReport& request) const {
  actions::copy_report(state, request.options);
}
void ActionHandlers::operator()(const UiAction::CompareCompressionTokens& request) const {
  actions::compare_compression_tokens(state, request.options);
}
void ActionHandlers::operator()(const UiAction::RefreshLivePreview& request) const {
  actions::refresh_live_preview(state, request.options);
}
void ActionHandlers::operator()(const UiAction::StartScan& request) const {
  actions::start_scan(state, request.folder);
}
void ActionHandlers::operator()(const UiAction::CancelScan&) const {
  actions::cancel_scan(state);
}
// Handled here without a helper: it only raises a flag in the state.
void ActionHandlers::operator()(const UiAction::FocusSearchBox&) const {
  state.focus_search = true;
}
void ActionHandlers::operator()(const UiAction::InstallContextMenu&) const {
  install_context_menu_action(state);
}
void ActionHandlers::operator()(const UiAction::RemoveContextMenu&) const {
  remove_context_menu_action(state);
}

void push_action(AppState& state, UiAction action) {
  state.pending_actions.push_back(std::move(action));
}

// Detaching the batch first matters because a handler may call push_action: growing the vector
// being iterated would invalidate `action`. If a handler throws, the remaining actions of the
// batch are destroyed with the local vector.
void process_actions(AppState& state) {
  std::vector<UiAction> actions;
  actions.swap(state.pending_actions);
  for (const UiAction& action : actions) {
    kLog.debug("Processing action: {}", debug_text(action));
    std::visit(ActionHandlers{state}, action.payload);
  }
  // The queue keeps its storage for the next frame.
  actions.clear();
  // Swap back only when no handler queued anything. With one new action waiting, the swap would
  // move it into the local vector, which is destroyed on return, and the request would be lost.
  if (state.pending_actions.empty())
    state.pending_actions.swap(actions);
}

}  // namespace zarovadav2::app
