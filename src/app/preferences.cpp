/*
 * Holds the edits of the Preferences window apart from the live settings until they are committed.
 * Each frame prepare_preferences_draft creates or drops the draft in AppState, and
 * preferences_dirty compares that draft with state.config. A commit moves the draft into
 * state.config, applies what changed through PreferenceEffects and saves last, so the running
 * window already uses the new values when a save fails.
 */
#include "app/preferences.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/appearance.hpp"
#include "app/message_boxes.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

// A failed save is reported by the Preferences window, so it is logged under the window's dialogs
// target although the controller here does the saving.
constexpr support::log::Logger kDialogsLog("zarovadav2::ui::dialogs");

// Converts without ever casting a value the integer type cannot hold, which would be undefined
// behaviour. NaN and negatives give 0, and 110.9 gives 110.
template <typename Integer>
Integer saturate(double value) {
  if (std::isnan(value) || value <= 0)
    return 0;
  const double truncated = std::trunc(value);
  // For 64 bits the maximum rounds up to 2^64 as a double, so >= is needed: with > a value of
  // exactly 2^64 would reach the cast.
  if (truncated >= static_cast<double>(std::numeric_limits<Integer>::max()))
    return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(truncated);
}

void apply_contrast_of(const records::AppConfig& config, PreferenceEffects& effects) {
  effects.apply_contrast(contrast_factor(config));
}

}  // namespace

bool prepare_preferences_draft(AppState& state) {
  if (!state.show_preferences) {
    state.preferences_draft.reset();
    return false;
  }
  // Copies only when no draft exists; copying each frame would wipe the user's edits.
  if (!state.preferences_draft)
    state.preferences_draft = state.config;
  return true;
}

bool preferences_dirty(const AppState& state) {
  return state.preferences_draft && *state.preferences_draft != state.config;
}

std::string theme_combo_text(std::string_view theme) {
  std::string upper(theme);
  // Only ASCII letters change, independent of the locale; other bytes pass through.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return fmt::format("{} ({})", upper, theme == "system" ? "Auto" : "Manual");
}

std::uint16_t percent_from_slider(double value) {
  return saturate<std::uint16_t>(value);
}

std::uint64_t count_from_slider(double value) {
  return saturate<std::uint64_t>(value);
}

void cancel_preferences(AppState& state) {
  state.preferences_draft.reset();
  state.show_preferences = false;
}

void commit_preferences(AppState& state, PreferenceEffects& effects) {
  if (!state.preferences_draft)
    return;
  records::AppConfig draft = std::move(*state.preferences_draft);
  state.preferences_draft.reset();
  // Copied before the overwrite, since the comparisons below need both the old and the new values.
  const records::AppConfig old = state.config;
  state.config = std::move(draft);
  const records::AppConfig& now = state.config;

  if (now.theme != old.theme) {
    effects.apply_theme(now.theme);
    apply_contrast_of(now, effects);
    state.preview_data.reset();
    if (state.show_preview_panel && state.preview_node)
      effects.reload_preview(*state.preview_node);
  } else if (now.ui_contrast_percent != old.ui_contrast_percent) {
    effects.apply_theme(now.theme);
    apply_contrast_of(now, effects);
  }
  if (now.ui_scale_percent != old.ui_scale_percent)
    effects.apply_ui_scale(scale_factor(now));
  if (now.analytics_enabled != old.analytics_enabled && state.metrics)
    metrics::set_metrics_enabled(*state.metrics, now.analytics_enabled);

  support::Result<void> saved = effects.save(now);
  if (saved.ok()) {
    state.status_text = "Preferences saved successfully.";
    state.show_preferences = false;
    return;
  }
  const std::string& message = saved.error().message();
  state.status_text = fmt::format("Error saving preferences: {}", message);
  kDialogsLog.error("Failed to save preferences: {}", message);
  // A draft equal to the live settings makes preferences_dirty false, while show_preferences stays
  // true.
  state.preferences_draft = state.config;
  show_message_box(state, platform::MessageLevel::Error, "Save Preferences Failed",
                   fmt::format("Could not save preferences:\n{}", message));
}

}  // namespace zarovadav2::app
