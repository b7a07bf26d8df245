/*
 * Lays out items from a right edge leftwards: each is measured, the cursor is moved so that the
 * item ends at the current edge, the item is drawn, and the edge moves left by its width plus the
 * style's item spacing. The top of the row is read from the cursor once, in the constructor, so
 * the object must be created with the cursor already on the row's line.
 */
#include "ui/widgets/right_to_left_row.hpp"

#include <string>

#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/spinner.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {

RightToLeftRow::RightToLeftRow(float right_edge, float height)
    : right_(right_edge), top_(ImGui::GetCursorScreenPos().y), height_(height) {}

void RightToLeftRow::place(float width, float height) {
  // Centres the item in the row: one 20 high in a row of 30 starts 5 below the top.
  ImGui::SetCursorScreenPos(ImVec2(right_ - width, top_ + (height_ - height) / 2));
}

void RightToLeftRow::advance(float width) {
  right_ -= width + ImGui::GetStyle().ItemSpacing.x;
}

void RightToLeftRow::label(std::string_view text, const ImVec4& colour) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  place(size.x, size.y);
  coloured_label(text, colour);
  advance(size.x);
}

void RightToLeftRow::weak_small_label(std::string_view text) {
  small_label(text, window_context().colours.weak_text);
}

void RightToLeftRow::small_label(std::string_view text, const ImVec4& colour) {
  // The font is pushed before measuring because CalcTextSize() uses the current one; a width from
  // another font would make the label miss the edge.
  ImGui::PushFont(window_context().fonts.small);
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  place(size.x, size.y);
  coloured_label(text, colour);
  ImGui::PopFont();
  advance(size.x);
}

bool RightToLeftRow::button(std::string_view text) {
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  // The last argument leaves the part from "##" on out of the width, as ImGui treats it as ID
  // only.
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), true);
  const float width = size.x + 2 * padding.x;
  place(width, ImGui::GetFrameHeight());
  const bool clicked = widgets::button(text);
  advance(width);
  return clicked;
}

void RightToLeftRow::separator() {
  const float x = right_ - 1;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top_ + 2), ImVec2(x, top_ + height_ - 2),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  // A line in the draw list is not an ImGui item, so record_last_item() would pick up a
  // neighbour's rectangle.
  record_rect(WidgetKind::Separator, "", ImVec2(x, top_), ImVec2(x + 1, top_ + height_));
  advance(1);
}

void RightToLeftRow::spinner() {
  const float size = ImGui::GetFontSize();
  place(size, size);
  widgets::spinner(size);
  advance(size);
}

}  // namespace zarovadav2::ui::widgets
