/*
 * Draws a turning arc from ImGui's clock, with no state kept between frames. An empty item
 * reserves the square and is what gets recorded; the arc is then painted over it.
 */
#include "ui/widgets/spinner.hpp"

#include <cmath>

#include <imgui.h>

#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::widgets {

void spinner(float size) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  record_last_item(WidgetKind::Spinner, "");
  const float radius = size * 0.4f;
  const ImVec2 centre(origin.x + size / 2, origin.y + size / 2);
  // Six radians a second is just under one turn a second. The arc spans 4.2 radians, about 240
  // degrees.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.PathClear();
  constexpr int kSegments = 24;
  for (int i = 0; i <= kSegments; ++i) {
    const float angle = start + static_cast<float>(i) * (4.2f / kSegments);
    draw.PathLineTo(
        ImVec2(centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius));
  }
  draw.PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, size * 0.12f);
}

}  // namespace zarovadav2::ui::widgets
