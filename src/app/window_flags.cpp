#include "app/window_flags.hpp"

namespace zarovadav2::app {

bool prepare_options_draft(AppState& state) {
  if (!state.show_options_window) {
    state.options_draft.reset();
    return false;
  }
  if (!state.options_draft)
    state.options_draft = state.report_options;
  ReportOptions& draft = *state.options_draft;
  draft.backend = ContextBackend::Condensa;
  draft.execution_mode = ExecutionMode::Internal;
  draft.security_check = false;
  draft.live_mode = false;
  if (draft.format != OutputFormat::Markdown && draft.format != OutputFormat::Xml)
    draft.format = OutputFormat::Xml;
  return true;
}

void reset_closed_preset_windows(AppState& state) {
  if (!state.show_add_preset) {
    state.new_preset_label.clear();
    state.new_preset_text.clear();
  }
  if (!delete_preset_shown(state))
    state.delete_preset_choice.reset();
}

bool delete_preset_shown(const AppState& state) {
  return state.show_delete_preset && !state.presets.empty();
}

}  // namespace zarovadav2::app
