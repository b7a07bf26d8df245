/*
 * Builds the state the window starts with, along with its fixed colours and presets. Creation
 * order matters: the settings must be in place before the appearance and the report options are
 * derived from them, and the channels are wired before the state is handed out. A launch folder is
 * only queued here, so its scan starts later, from the pending actions.
 */
#include "app/state.hpp"

#include <utility>

#include "app/window_wake.hpp"
#include "generate/options_from_config.hpp"
#include "preview/highlighted_text_layouter.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2");

}  // namespace

StatusColour status_colour(StatusKind kind) {
  switch (kind) {
    case StatusKind::Info:
      return {160, 160, 160};
    case StatusKind::Success:
      return {0, 255, 0};
    case StatusKind::Warning:
      return {255, 165, 0};
    case StatusKind::Error:
      return {255, 0, 0};
  }
  // Reached only by a value outside the enumerators, which is shown in the same grey as Info.
  return {160, 160, 160};
}

std::vector<Preset> default_presets() {
  return {
      {"Debug", "Can you help me debug this code?"},
      {"Security check", "Can you analyze this code for any security issues?"},
      {"Best Practices",
       "Please analyze this code for: Error handling, Edge cases, Performance optimization, Best "
       "practices..."},
      {"Please review for",
       "Code quality and adherence to best practices, Potential bugs or edge cases..."},
      {"Cline, Roo Code Prompt", "Write a prompt for Cline, an AI coding agent..."},
  };
}

std::unique_ptr<AppState> create_app_state(AppInputs inputs, CreationHooks* hooks) {
  kLog.info("Creating App instance...");
  auto state = std::make_unique<AppState>();
  std::optional<std::filesystem::path> launch_folder = std::move(inputs.launch_folder);
  state->highlighting = std::move(inputs.highlighting);
  Highlighting& highlighting = state->highlighting;
  // A layouter passed in by the caller is kept. One is built only when both sets exist, and it
  // must come after the move above, since `inputs.highlighting` no longer holds them.
  if (!highlighting.layouter && highlighting.syntaxes && highlighting.themes)
    highlighting.layouter = std::make_shared<preview::HighlightedTextLayouter>(
        highlighting.syntaxes, highlighting.themes, &preview::desktop_system_mode);
  state->metrics = std::move(inputs.metrics);
  state->config = inputs.config ? std::move(*inputs.config) : records::load_config();
  if (hooks)
    hooks->apply_appearance(state->config);

  auto [preview_sender, preview_receiver] = support::make_channel<preview::PreviewResult>();
  state->preview_sender = std::move(preview_sender);
  state->preview_receiver = std::move(preview_receiver);
  auto [task_sender, task_receiver] = support::make_channel<TaskMessage>();
  state->task_sender = std::move(task_sender);
  state->task_receiver = std::move(task_receiver);
  // The wake is set on the receivers already stored in the state, before any job can obtain a
  // sender from it, so even the first message wakes the window loop.
  state->preview_receiver->set_wake(&wake_window);
  state->task_receiver->set_wake(&wake_window);

  state->report_options = generate::report_options_from_config(state->config);
  if (hooks)
    state->app_icon = hooks->load_logo();
  state->status_text = std::string(kReadyStatus);
  state->status_kind = StatusKind::Info;
  // `launch_folder` was moved out of `inputs` at the top, so the local variable is the one to
  // test.
  if (launch_folder)
    state->pending_actions.push_back(UiAction{UiAction::StartScan{std::move(*launch_folder)}});
  state->presets = default_presets();
  kLog.info("App instance created, starting UI loop.");
  return state;
}

}  // namespace zarovadav2::app
