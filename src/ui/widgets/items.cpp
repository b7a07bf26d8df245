#include "ui/widgets/items.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/label_colours.hpp"
#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {
namespace {

std::string_view visible_part(std::string_view text) {
  const std::size_t id = text.find("##");
  return id == std::string_view::npos ? text : text.substr(0, id);
}

void text_item(std::string_view text) {
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

void label(std::string_view text) {
  coloured_label(text, ImGui::GetStyle().Colors[ImGuiCol_Text]);
}

void label_in_middle(std::string_view text) {
  const ImVec2 region = ImGui::GetContentRegionAvail();
  // Wider than the space: it wraps there.
  const float wrap = std::max(1.0f, region.x - 1);
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap);
  const ImVec2 cursor = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(cursor.x + std::max(0.0f, (region.x - size.x) / 2),
                             cursor.y + std::max(0.0f, (region.y - size.y) / 2)));
  ImGui::PushTextWrapPos(cursor.x + wrap);
  label(text);
  ImGui::PopTextWrapPos();
}

void coloured_label(std::string_view text, const ImVec4& colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, label_colour(colour));
  text_item(text);
  record_last_item(WidgetKind::Label, text);
  ImGui::PopStyleColor();
}

void strong_label(std::string_view text) {
  coloured_label(text, window_context().colours.strong_text);
}

void weak_label(std::string_view text) {
  coloured_label(text, window_context().colours.weak_text);
}

void small_note(std::string_view text) {
  ImGui::PushFont(window_context().fonts.small);
  weak_label(text);
  ImGui::PopFont();
}

void note(std::string_view text) {
  note(text, window_context().colours.weak_text);
}

void note(std::string_view text, const ImVec4& colour) {
  ImGui::PushFont(window_context().fonts.small);
  // At the right edge of the current cell or window, less a point: a table cell's clip can end a
  // point short of the edge its content is laid out to.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 1);
  coloured_label(text, colour);
  ImGui::PopTextWrapPos();
  ImGui::PopFont();
}

void push_display_wrap() {
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const float padding = ImGui::GetStyle().WindowPadding.x;
  // Measured as if the window spanned the display: the windows that wrap here are centred and
  // take their content's size, and a wrap that followed where they stand would take many frames
  // to settle. Twice the padding: a table cell's padding may lie inside the window's. A scroll
  // bar of the area the text is in takes its width off the line.
  const float inside_root = window.Pos.x - window.RootWindow->Pos.x;
  const float scroll_bar = window.ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0.0f;
  const float edge = ImGui::GetIO().DisplaySize.x - inside_root - 2 * padding - 1 - scroll_bar;
  ImGui::PushTextWrapPos(std::max(ImGui::GetCursorPosX() + 1, edge));
}

void small_label(std::string_view text) {
  ImGui::PushFont(window_context().fonts.small);
  label(text);
  ImGui::PopFont();
}

void small_strong_label(std::string_view text) {
  ImGui::PushFont(window_context().fonts.small);
  strong_label(text);
  ImGui::PopFont();
}

void monospace_label(std::string_view text) {
  ImGui::PushFont(window_context().fonts.monospace);
  label(text);
  ImGui::PopFont();
}

void heading(std::string_view text) {
  ImGui::PushFont(window_context().fonts.heading);
  ImGui::PushStyleColor(ImGuiCol_Text, label_text_colour());
  text_item(text);
  record_last_item(WidgetKind::Heading, text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void glyph_label(std::string_view text, ImFont* font) {
  ImGui::PushFont(font);
  text_item(text);
  ImGui::PopFont();
  record_last_item(WidgetKind::Glyph, text);
}

bool button(std::string_view text) {
  const std::string id(text);
  const bool clicked = ImGui::Button(id.c_str());
  record_last_item(WidgetKind::Button, visible_part(text));
  return clicked;
}

bool button(std::string_view text, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = button(text);
  ImGui::EndDisabled();
  return clicked && enabled;
}

bool small_button(std::string_view text) {
  const std::string id(text);
  const bool clicked = ImGui::SmallButton(id.c_str());
  record_last_item(WidgetKind::Button, visible_part(text));
  return clicked;
}

void separator() {
  ImGui::Separator();
  record_last_item(WidgetKind::Separator, "");
}

void space(float points) {
  // Moving the cursor adds no item, so the gap is exactly `points` on top of the spacing.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
}

void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered())
    return;
  ImGui::BeginTooltip();
  text_item(text);
  ImGui::EndTooltip();
}

}  // namespace zarovadav2::ui::widgets
