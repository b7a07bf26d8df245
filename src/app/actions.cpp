#include "app/actions.hpp"

#include <string_view>
#include <utility>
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

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A request whose handler belongs to a part of the window not in this build yet.
void not_built(const UiAction& action) {
  kLog.info("{} is not available in this build yet.", action_name(action));
}

void dispatch(AppState& state, const UiAction& action) {
  std::visit(
      Overloaded{
          [&](const UiAction::GenerateReport& request) {
            actions::generate_report(state, request.options);
          },
          [&](const UiAction::CopyReport& request) {
            actions::copy_report(state, request.options);
          },
          [&](const UiAction::CompareCompressionTokens& request) {
            actions::compare_compression_tokens(state, request.options);
          },
          [&](const UiAction::RefreshLivePreview& request) {
            actions::refresh_live_preview(state, request.options);
          },
          [&](const UiAction::ToggleCheckState& request) {
            actions::toggle_check(state, request.node);
          },
          [&](const UiAction::ToggleExpandState& request) {
            actions::toggle_expand(state, request.node);
          },
          [&](const UiAction::SelectAllNodes&) { actions::check_all(state, true); },
          [&](const UiAction::DeselectAllNodes&) { actions::check_all(state, false); },
          [&](const UiAction::AutoAddSmartSelection&) { actions::auto_add(state); },
          [&](const UiAction::ExpandAllNodes&) { actions::expand_all(state); },
          [&](const UiAction::CollapseAllNodes&) { actions::collapse_all(state); },
          [&](const UiAction::SelectAllChildren& request) {
            actions::check_children(state, request.node, true);
          },
          [&](const UiAction::DeselectAllChildren& request) {
            actions::check_children(state, request.node, false);
          },
          [&](const UiAction::OpenNodeExternally& request) {
            actions::open_node_externally(state, request.node);
          },
          [&](const UiAction::StartScan& request) { actions::start_scan(state, request.folder); },
          [&](const UiAction::CancelScan&) { actions::cancel_scan(state); },
          [&](const UiAction::FocusSearchBox&) { state.focus_search = true; },
          [&](const UiAction::SaveSelection&) { save_selection_action(state); },
          [&](const UiAction::LoadSelection&) { load_selection_action(state); },
          [&](const UiAction::InstallContextMenu&) { install_context_menu_action(state); },
          [&](const UiAction::RemoveContextMenu&) { remove_context_menu_action(state); },
          [&](const auto&) { not_built(action); },
      },
      action.payload);
}

}  // namespace

void push_action(AppState& state, UiAction action) {
  state.pending_actions.push_back(std::move(action));
}

void process_actions(AppState& state) {
  std::vector<UiAction> actions;
  actions.swap(state.pending_actions);
  for (const UiAction& action : actions) {
    kLog.debug("Processing action: {}", debug_text(action));
    dispatch(state, action);
  }
  // The queue keeps its storage for the next frame.
  actions.clear();
  if (state.pending_actions.empty())
    state.pending_actions.swap(actions);
}

}  // namespace zarovadav2::app
