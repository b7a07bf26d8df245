/*
 * Places items from left to right and starts a new line before one that would cross the right
 * edge. next_item() must be called just before each item is drawn, since it works from the item
 * ImGui placed last.
 */
#include "ui/widgets/wrap_row.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::widgets {

WrapRow::WrapRow(float right_edge) : right_edge_(right_edge) {}

void WrapRow::next_item(float width, float gap) {
  if (!first_) {
    ImGui::SameLine(0, gap);
    // With the edge at 300, an item 60 wide at x 250 would end at 310 and wraps. One wider than
    // the whole row still overruns.
    if (ImGui::GetCursorScreenPos().x + width > right_edge_)
      ImGui::NewLine();
  }
  first_ = false;
}

bool WrapRow::button(std::string_view text, float min_width, float height) {
  // ImGui needs a null-terminated label, which a string_view does not promise.
  const std::string id(text);
  const ImVec2 text_size = ImGui::CalcTextSize(id.c_str(), nullptr, true);
  const float width = std::max(min_width, text_size.x + 2 * ImGui::GetStyle().FramePadding.x);
  next_item(width);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(width, height));
  const std::size_t hidden = text.find("##");
  record_last_item(WidgetKind::Button, text.substr(0, hidden));
  return clicked;
}

}  // namespace zarovadav2::ui::widgets
