#pragma once

// The queue of user requests: pushing an action, and carrying out the queued ones after the
// frame is drawn. Window thread only.

#include "app/state.hpp"
#include "app/ui_action.hpp"

namespace zarovadav2::app {

// The handler of each queued action: one overload per alternative of `UiAction::payload` and
// no catch-all, so std::visit does not compile while an alternative lacks its handler.
struct ActionHandlers {
  AppState& state;

  void operator()(const UiAction::ToggleCheckState& request) const;
  void operator()(const UiAction::ToggleExpandState& request) const;
  void operator()(const UiAction::SelectAllNodes& request) const;
  void operator()(const UiAction::DeselectAllNodes& request) const;
  void operator()(const UiAction::AutoAddSmartSelection& request) const;
  void operator()(const UiAction::ExpandAllNodes& request) const;
  void operator()(const UiAction::CollapseAllNodes& request) const;
  void operator()(const UiAction::SelectAllChildren& request) const;
  void operator()(const UiAction::DeselectAllChildren& request) const;
  void operator()(const UiAction::OpenNodeExternally& request) const;
  void operator()(const UiAction::SaveSelection& request) const;
  void operator()(const UiAction::LoadSelection& request) const;
  void operator()(const UiAction::GenerateReport& request) const;
  void operator()(const UiAction::CopyReport& request) const;
  void operator()(const UiAction::CompareCompressionTokens& request) const;
  void operator()(const UiAction::RefreshLivePreview& request) const;
  void operator()(const UiAction::StartScan& request) const;
  void operator()(const UiAction::CancelScan& request) const;
  void operator()(const UiAction::FocusSearchBox& request) const;
  void operator()(const UiAction::InstallContextMenu& request) const;
  void operator()(const UiAction::RemoveContextMenu& request) const;
};

// Appends one action at the end of the queue; never runs it.
void push_action(AppState& state, UiAction action);

// Carries out every queued action in order on the window thread and leaves the queue empty.
// Anything queued meanwhile waits for the next frame. A second scan, generation, copy or
// comparison while `scanning` or `busy` is set is dropped with the status
// "Busy with another task (scan/report)." and a warning such as
// "Cannot generate context: Another background task is running."; a live refresh then is skipped
// without a trace. Log target `zarovadav2::app::actions`.
void process_actions(AppState& state);

}  // namespace zarovadav2::app
