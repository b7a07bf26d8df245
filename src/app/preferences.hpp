#pragma once

// The Preferences window's model: the draft of the settings, its dirty state, the slider
// conversions and the commit of Save. Window thread only. Log target `zarovadav2::ui::dialogs`.
//
// Save, in order: the old theme, scale, contrast and metrics switch are remembered and the draft
// becomes the live settings; a changed theme is applied with the contrast on top and the preview
// dropped (reloaded when the panel shows a chosen file); else a changed contrast re-applies the
// theme and the contrast; a changed scale is applied; a changed metrics switch is passed on; then
// the settings are saved. Success: status "Preferences saved successfully." and the window
// closes. Failure: status "Error saving preferences: {}", the error line "Failed to save
// preferences: {}", a fresh draft of the committed settings (the window stays, Save disabled) and
// the box "Save Preferences Failed" with "Could not save preferences:\n{}". The status kind stays.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/state.hpp"
#include "records/config.hpp"

namespace zarovadav2::app {

inline constexpr int kScaleSliderMin = 85;
inline constexpr int kScaleSliderMax = 150;
inline constexpr int kContrastSliderMin = 80;
inline constexpr int kContrastSliderMax = 140;
inline constexpr int kAutoExpandSliderMax = 10000;
inline constexpr std::uint16_t kScaleReset = 110;
inline constexpr std::uint16_t kContrastReset = 100;

// What Save applies to the running window; the window implements it over its style.
class PreferenceEffects {
 public:
  virtual ~PreferenceEffects() = default;
  virtual void apply_theme(std::string_view theme) = 0;
  virtual void apply_contrast(float factor) = 0;
  virtual void apply_ui_scale(float factor) = 0;
  // Loads the preview of `node` again (after a theme change, for the new colours).
  virtual void reload_preview(std::size_t node) = 0;
  // Saves the settings file.
  virtual support::Result<void> save(const records::AppConfig& config) = 0;
};

// Each frame while the window is requested: the draft made from the live settings when there is
// none. With the window not requested the draft is dropped. Returns whether the window shows.
bool prepare_preferences_draft(AppState& state);
// The draft differs from the live settings (key by key over the whole record).
bool preferences_dirty(const AppState& state);

// "DARK (Manual)", "LIGHT (Manual)", "SYSTEM (Auto)": upper case, Auto only for exactly "system".
std::string theme_combo_text(std::string_view theme);

// A slider's value into a key: truncated toward zero, saturated at the type's limits.
std::uint16_t percent_from_slider(double value);
std::uint64_t count_from_slider(double value);

// Cancel or the window's close button: the draft goes and the window closes.
void cancel_preferences(AppState& state);
// Save: the road above. The draft must be present.
void commit_preferences(AppState& state, PreferenceEffects& effects);

}  // namespace zarovadav2::app
