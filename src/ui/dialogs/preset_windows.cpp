/*
 * Draws the bodies of the windows that add and delete a preset, working on drafts and a choice
 * held in AppState. Both place a right-aligned button pair, test Cancel first and return on it,
 * then handle the action. Either way out goes through a close function that empties the window's
 * inputs and clears its show flag, so the next opening starts blank.
 */
#include "ui/dialogs/preset_windows.hpp"

#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "support/unicode.hpp"
#include "ui/bodies.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/multiline_field.hpp"
#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

constexpr float kPresetTextHeight = 120;
constexpr float kButtonGap = 8;

// Matches the width ImGui gives a button sized to its label: a text of 40 with a padding of 4 on
// both sides makes 48.
float button_width(const char* text) {
  return ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// "Cancel" then the action button, both ending at the window's right edge.
void place_button_pair(const char* cancel, const char* action) {
  // The gap must equal the SameLine spacing the callers use between the buttons, or the pair
  // misses the right edge. Widths of 50 and 40 with an item spacing of 8 give 50 + 8 + 8 + 40 =
  // 106.
  const float width =
      button_width(cancel) + kButtonGap + ImGui::GetStyle().ItemSpacing.x + button_width(action);
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // The cursor never moves left of where it stands, even if the pair is wider than the space.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width));
}

void close_add_preset(app::AppState& app) {
  app.new_preset_label.clear();
  app.new_preset_text.clear();
  app.show_add_preset = false;
}

void close_delete_preset(app::AppState& app) {
  app.delete_preset_choice.reset();
  app.show_delete_preset = false;
}

}  // namespace

// Uses the same trim that AddPresetBody applies before storing, so an added preset has neither an
// empty label nor an empty text.
bool preset_drafts_ready(std::string_view label, std::string_view text) {
  return !support::trim(label).empty() && !support::trim(text).empty();
}

void AddPresetBody(app::AppState& app) {
  widgets::label("Label:");
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##preset_label", "Enter preset label...", &app.new_preset_label);
  widgets::record_last_item(widgets::WidgetKind::TextField, "Enter preset label...");
  widgets::space(8);
  widgets::label("Text:");
  widgets::multiline_field("##preset_text", app.new_preset_text, "Enter preset text...",
                           ImVec2(ImGui::GetContentRegionAvail().x, kPresetTextHeight));
  widgets::space(16);
  place_button_pair("Cancel", "Add");
  if (widgets::button("Cancel")) {
    close_add_preset(app);
    return;
  }
  ImGui::SameLine(0, kButtonGap + ImGui::GetStyle().ItemSpacing.x);
  if (widgets::button("Add", preset_drafts_ready(app.new_preset_label, app.new_preset_text))) {
    // The trimmed drafts are copied into the list here, before closing clears them.
    app.presets.push_back({std::string(support::trim(app.new_preset_label)),
                           std::string(support::trim(app.new_preset_text))});
    // The new preset is the last one: adding to a list of three gives index 3. The frame counter
    // starts again with it.
    window_context().reveal_preset = app.presets.size() - 1;
    window_context().reveal_frames = 0;
    close_add_preset(app);
  }
}

void DeletePresetBody(app::AppState& app) {
  widgets::label("Select preset to delete:");
  widgets::space(8);
  const std::optional<std::size_t> choice = app.delete_preset_choice;
  // The choice is an index kept between frames, so it is checked against the list's present size
  // before it is used.
  const bool named = choice && *choice < app.presets.size();
  const std::string closed = named ? app.presets[*choice].label : "Select a preset";
  if (ImGui::BeginCombo("##delete_preset_choice", closed.c_str())) {
    for (std::size_t i = 0; i < app.presets.size(); ++i) {
      // The index serves as the id, so presets with equal labels remain separate items.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(app.presets[i].label.c_str(), choice == i))
        app.delete_preset_choice = i;
      widgets::record_last_item(widgets::WidgetKind::Button, app.presets[i].label);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  widgets::record_last_item(widgets::WidgetKind::Button, "choice:" + closed);
  widgets::space(16);
  place_button_pair("Cancel", "Delete");
  if (widgets::button("Cancel")) {
    close_delete_preset(app);
    return;
  }
  ImGui::SameLine(0, kButtonGap + ImGui::GetStyle().ItemSpacing.x);
  // Reads the live choice, not the copy from the top, so a pick made in this frame counts. The
  // dereference below relies on this enabling condition.
  if (widgets::button("Delete", app.delete_preset_choice.has_value())) {
    // A choice past the end removes nothing; the window closes all the same.
    if (*app.delete_preset_choice < app.presets.size())
      app.presets.erase(app.presets.begin() +
                        static_cast<std::ptrdiff_t>(*app.delete_preset_choice));
    // Erasing shifts the later presets down by one, so the old index must not outlive this step;
    // closing resets it.
    close_delete_preset(app);
  }
}

}  // namespace zarovadav2::ui::dialogs
