/*
 * Keeps the extra windows' state in step with their show flags, so what a closed window held does
 * not return when it reopens.
 */
#include "app/window_flags.hpp"

namespace zarovadav2::app {

bool prepare_options_draft(AppState& state) {
  if (!state.show_options_window) {
    state.options_draft.reset();
    return false;
  }
  // Edits from earlier frames survive, since the options are copied only when no draft exists.
  if (!state.options_draft)
    state.options_draft = state.report_options;
  records::ReportOptions& draft = *state.options_draft;
  draft.backend = records::ContextBackend::Condensa;
  draft.execution_mode = records::ExecutionMode::Internal;
  draft.security_check = false;
  draft.live_mode = false;
  if (draft.format != records::OutputFormat::Markdown && draft.format != records::OutputFormat::Xml)
    draft.format = records::OutputFormat::Xml;
  return true;
}

void reset_closed_preset_windows(AppState& state) {
  if (!state.show_add_preset) {
    state.new_preset_label.clear();
    state.new_preset_text.clear();
  }
  // Also covers the last preset being deleted while the flag is still set.
  if (!delete_preset_shown(state))
    state.delete_preset_choice.reset();
}

bool delete_preset_shown(const AppState& state) {
  return state.show_delete_preset && !state.presets.empty();
}

}  // namespace zarovadav2::app
