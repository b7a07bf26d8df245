/*
 * Draws the Preferences window over a draft of the settings and carries out Save or Cancel. The
 * PreferencesBody that takes AppState prepares the draft, compares it with the settings, draws the
 * window and then acts on the click flags. The controls write straight into the draft through
 * references, so an edit needs no further step to reach it. On Save, WindowEffects gives the
 * commit its way to restyle the running window, reload a preview and write the settings.
 */
#include "ui/dialogs/preferences_window.hpp"

#include <string>
#include <string_view>

#include <imgui.h>

#include "app/preferences.hpp"
#include "app/preview_loading.hpp"
#include "support/paths.hpp"
#include "ui/appearance_style.hpp"
#include "ui/bodies.hpp"
#include "ui/label_colours.hpp"
#include "ui/widgets/fitted_scroll_area.hpp"
#include "ui/widgets/grid.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/right_to_left_row.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

constexpr float kColumnSpacing = 40;
constexpr float kRowSpacing = 8;

// The running window's side of Save.
class WindowEffects : public app::PreferenceEffects {
 public:
  explicit WindowEffects(app::AppState& app) : app_(app) {}
  // The ui:: prefix here and in the next two methods is needed: without it the name would find the
  // member itself and call it without end.
  void apply_theme(std::string_view theme) override { ui::apply_theme(theme); }
  void apply_contrast(float factor) override { ui::apply_contrast(factor); }
  void apply_ui_scale(float factor) override { ui::apply_ui_scale(factor); }
  void reload_preview(std::size_t node) override { app::start_preview_load(app_, node); }
  support::Result<void> save(const records::AppConfig& config) override {
    return records::save_config(config);
  }

 private:
  // Held by reference, so the state must outlive this object, which lives for a single commit.
  app::AppState& app_;
};

// A whole-number slider bound to `value`, shown through `format`; the slider reads the stored
// value back each frame.
template <typename Integer, typename Convert>
void int_slider(const char* id, Integer& value, int min, int max, const char* format,
                Convert convert) {
  // A value too large for the slider's int is shown as 2147483647 instead of wrapping: 3000000000
  // in a wider type does so. For a 16-bit unsigned type the cast limit becomes 65535, which no
  // value exceeds, so the value passes through unchanged.
  int shown = value > static_cast<Integer>(2147483647) ? 2147483647 : static_cast<int>(value);
  // The stored value is written only when the slider reports an edit, so one outside min and max
  // stays as it is until the user moves it. ImGui also accepts a typed number beyond the range
  // here, so convert must cope with it.
  if (ImGui::SliderInt(id, &shown, min, max, format))
    value = convert(static_cast<double>(shown));
  // Drops the leading "##", so "##UI Size" is recorded as "UI Size"; an id passed here must start
  // with those two characters.
  widgets::record_last_item(widgets::WidgetKind::Slider, std::string_view(id).substr(2));
}

// Leaves the grid in the second cell, so the control drawn next lands beside its label.
void row_label(std::string_view text) {
  widgets::grid_row();
  widgets::label(text);
  widgets::grid_cell();
}

}  // namespace

void PreferencesBody(app::AppState& app) {
  if (!app::prepare_preferences_draft(app))
    return;
  // Taken before the controls are drawn, so an edit made in this frame enables Save in the next
  // one.
  const bool dirty = app::preferences_dirty(app);
  PreferencesClicks clicks;
  PreferencesWindow(*app.preferences_draft, dirty, clicks);
  // Cancel is tested first and returns, so it wins if both flags are set.
  if (clicks.cancel)
    return app::cancel_preferences(app);
  if (clicks.save) {
    WindowEffects effects(app);
    app::commit_preferences(app, effects);
  }
}

void PreferencesWindow(records::AppConfig& draft, bool dirty, PreferencesClicks& clicks) {
  // The window fits its content up to the display's height; the grid scrolls beyond it.
  widgets::begin_fitted_scroll_area("##preferences_scroll");
  PreferencesGrid(draft);
  widgets::end_fitted_scroll_area("##preferences_scroll");
  widgets::separator();
  PreferencesButtons(dirty, clicks);
}

void PreferencesGrid(records::AppConfig& draft) {
  widgets::heading("General");
  widgets::space(4);
  if (widgets::begin_grid("##preferences_grid", 2, kColumnSpacing, kRowSpacing)) {
    // The argument's type picks the overload that fills the rows, not the one that runs the whole
    // window.
    PreferencesBody(draft);
    widgets::end_grid();
  }
}

void PreferencesBody(records::AppConfig& draft) {
  row_label("Application Theme:");
  ThemeChoices(draft.theme);
  row_label("UI Size:");
  UiSizeRow(draft.ui_scale_percent);
  row_label("UI Contrast:");
  UiContrastRow(draft.ui_contrast_percent);
  row_label("Anonymous Metrics:");
  MetricsOptIn(draft.analytics_enabled);
  row_label("Auto-expand Limit:");
  int_slider("##Auto-expand Limit", draft.auto_expand_limit, 0, app::kAutoExpandSliderMax,
             "%d files", app::count_from_slider);
  widgets::hover_text(
      "Automatically expand directories containing fewer than or equal to this many files after "
      "scanning.");
}

void ThemeChoices(std::string& theme) {
  const std::string shown = app::theme_combo_text(theme);
  const bool open = ImGui::BeginCombo("##theme_combo", shown.c_str());
  // Recorded before the early return, so the combo is noted whether its list is open or closed.
  widgets::record_last_item(widgets::WidgetKind::Combo, shown);
  if (!open)
    return;
  // The first text is shown and the second is stored in the draft; a stored theme that matches
  // none leaves every item unmarked.
  constexpr std::pair<std::string_view, std::string_view> kChoices[] = {
      {"Light", "light"}, {"Dark", "dark"}, {"System (Auto)", "system"}};
  for (const auto& [text, value] : kChoices) {
    // Selectable needs a null-terminated string, which a string_view does not promise.
    const std::string item(text);
    if (ImGui::Selectable(item.c_str(), theme == value))
      theme = std::string(value);
    widgets::record_last_item(widgets::WidgetKind::MenuItem, text);
  }
  ImGui::EndCombo();
}

void UiSizeRow(std::uint16_t& percent) {
  int_slider("##UI Size", percent, app::kScaleSliderMin, app::kScaleSliderMax, "%d%%",
             app::percent_from_slider);
  widgets::hover_text("Increase this if preset buttons or tree text feel too small.");
  ImGui::SameLine();
  // ImGui hides "##" and what follows but counts it in the id, which keeps this Reset apart from
  // the contrast one.
  if (widgets::small_button("Reset##ui_size"))
    percent = app::kScaleReset;
}

void UiContrastRow(std::uint16_t& percent) {
  int_slider("##UI Contrast", percent, app::kContrastSliderMin, app::kContrastSliderMax, "%d%%",
             app::percent_from_slider);
  widgets::hover_text(
      "Raise this if the current theme feels washed out or lower it if it feels too harsh.");
  ImGui::SameLine();
  if (widgets::small_button("Reset##ui_contrast"))
    percent = app::kContrastReset;
}

void MetricsOptIn(bool& enabled) {
  ImGui::BeginGroup();
  // The label colour covers the checkbox alone and is popped before the note is drawn.
  ImGui::PushStyleColor(ImGuiCol_Text, label_text_colour());
  ImGui::Checkbox("Help improve Parcelon", &enabled);
  widgets::record_last_item(widgets::WidgetKind::CheckBox, "Help improve Parcelon");
  ImGui::PopStyleColor();
  // Leaves a wrap position on ImGui's stack, which the PopTextWrapPos below must take off again.
  widgets::push_display_wrap();
  widgets::small_note(
      "Sends coarse launches, scan/generation timing, counts, and error categories. Never sends "
      "paths, prompts, or file contents.");
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

void PreferencesButtons(bool dirty, PreferencesClicks& clicks) {
  // The window position turns the window-relative content edge into a screen coordinate, to match
  // the cursor position read below.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Read before the buttons move the cursor, as the path's fallback place is worked out from it.
  const float top = ImGui::GetCursorScreenPos().y;
  widgets::RightToLeftRow row(right, ImGui::GetFrameHeight());
  if (row.button("Cancel"))
    clicks.cancel = true;
  ImGui::BeginDisabled(!dirty);
  const bool save = row.button("Save");
  ImGui::EndDisabled();
  if (dirty)
    widgets::hover_text("Save changes");
  // Testing dirty again keeps an unchanged draft from being saved, whatever the button reports.
  if (save && dirty)
    clicks.save = true;
  // Without a settings folder the path is left out; the buttons are already drawn by then.
  support::Result<std::filesystem::path> folder = records::config_path();
  if (!folder.ok())
    return;
  const std::string where = "Config: " + support::path_to_text_lossy(*folder / "config.json");
  ImGui::PushFont(window_context().fonts.small);
  const float width = ImGui::CalcTextSize(where.c_str()).x;
  ImGui::PopFont();
  const float left = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
  // The path stays on the button row if it fits with one item spacing to spare. With left at 8,
  // the row's edge at 400 and a spacing of 8, a width of 300 starts at 92 and fits, while 390
  // would start at 2 and goes below.
  if (row.left_edge() - ImGui::GetStyle().ItemSpacing.x - width >= left) {
    row.weak_small_label(where);
    return;
  }
  // A long path goes under the buttons, wrapped inside the display.
  ImGui::SetCursorScreenPos(
      ImVec2(left, top + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y));
  widgets::push_display_wrap();
  widgets::small_note(where);
  ImGui::PopTextWrapPos();
}

}  // namespace zarovadav2::ui::dialogs
