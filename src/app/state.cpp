#include "app/state.hpp"

#include <utility>

#include "generate/options_from_config.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

const log::Logger kLog("zarovadav2");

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

std::unique_ptr<AppState> create_app_state(AppInputs inputs) {
  kLog.info("Creating App instance...");
  auto state = std::make_unique<AppState>();
  state->config = std::move(inputs.config);
  state->metrics = std::move(inputs.metrics);
  state->highlighting = std::move(inputs.highlighting);

  auto [preview_sender, preview_receiver] = support::make_channel<preview::PreviewResult>();
  state->preview_sender = std::move(preview_sender);
  state->preview_receiver = std::move(preview_receiver);
  auto [task_sender, task_receiver] = support::make_channel<TaskMessage>();
  state->task_sender = std::move(task_sender);
  state->task_receiver = std::move(task_receiver);

  state->report_options = report::report_options_from_config(state->config);
  state->status_text = std::string(kReadyStatus);
  state->status_kind = StatusKind::Info;
  if (inputs.launch_folder)
    state->pending_actions.push_back(UiAction{UiAction::StartScan{*inputs.launch_folder}});
  state->presets = default_presets();
  kLog.info("App instance created, starting UI loop.");
  return state;
}

}  // namespace zarovadav2::app
