#include "ui/widgets/panels.hpp"

#include <algorithm>

#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {
namespace {

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
constexpr float kResizeHandleWidth = 6;

void begin_at(const char* id, ImVec2 min, ImVec2 max, ImGuiWindowFlags flags = kPanelFlags) {
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(ImVec2(std::max(0.0f, max.x - min.x), std::max(0.0f, max.y - min.y)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, window_context().colours.panel_fill);
  ImGui::Begin(id, nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  record_rect(WidgetKind::Panel, id, min, max);
}

// A separator line on the panel's edge, which lies outside ImGui's clip rectangle for content.
void line(ImVec2 from, ImVec2 to) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.PushClipRectFullScreen();
  draw.AddLine(from, to, ImGui::GetColorU32(ImGuiCol_Separator));
  draw.PopClipRect();
}

float strip_height(float row_height) {
  return row_height + 2 * ImGui::GetStyle().WindowPadding.y;
}

}  // namespace

PanelArea full_panel_area() {
  const ImGuiIO& io = ImGui::GetIO();
  return {ImVec2(0, 0), io.DisplaySize};
}

void begin_top_panel(const char* id, PanelArea& area, float row_height) {
  const float height = strip_height(row_height);
  const ImVec2 max(area.max.x, area.min.y + height);
  begin_at(id, area.min, max);
  line(ImVec2(area.min.x, max.y - 1), ImVec2(max.x, max.y - 1));
  area.min.y = max.y;
}

void begin_bottom_panel(const char* id, PanelArea& area, float row_height) {
  const float height = strip_height(row_height);
  const ImVec2 min(area.min.x, area.max.y - height);
  begin_at(id, min, area.max);
  line(min, ImVec2(area.max.x, min.y));
  area.max.y = min.y;
}

void begin_left_panel(const char* id, PanelArea& area, float& width, float min_width,
                      float max_width) {
  const float available = area.max.x - area.min.x;
  width = std::min(std::clamp(width, min_width, max_width), std::max(0.0f, available));
  const ImVec2 max(area.min.x + width, area.max.y);
  begin_at(id, area.min, max);
  // The drag handle on the right edge; drawn first so the content cannot cover it.
  // It lies in the window's padding, outside ImGui's clip rectangle for content, and inside the
  // content height, so it never makes the panel scrollable.
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const float padding = ImGui::GetStyle().WindowPadding.y;
  ImGui::PushClipRect(area.min, max, false);
  ImGui::SetCursorScreenPos(ImVec2(max.x - kResizeHandleWidth, area.min.y + padding));
  ImGui::InvisibleButton(
      "##resize", ImVec2(kResizeHandleWidth, std::max(1.0f, max.y - area.min.y - 2 * padding)));
  ImGui::PopClipRect();
  const bool dragging = ImGui::IsItemActive();
  if (ImGui::IsItemHovered() || dragging)
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (dragging && ImGui::GetIO().MouseDelta.x != 0)
    width = std::min(std::clamp(width + ImGui::GetIO().MouseDelta.x, min_width, max_width),
                     std::max(0.0f, available));
  line(ImVec2(max.x - 1, area.min.y), ImVec2(max.x - 1, max.y));
  ImGui::SetCursorScreenPos(cursor);
  area.min.x = max.x;
}

void begin_central_panel(const char* id, const PanelArea& area) {
  // A left panel dragged wide at a large UI size can leave less room than the preview's header
  // needs: it scrolls across then, rather than being cut.
  begin_at(id, area.min, area.max,
           (kPanelFlags & ~ImGuiWindowFlags_NoScrollbar) | ImGuiWindowFlags_HorizontalScrollbar |
               ImGuiWindowFlags_NoScrollWithMouse);
}

void end_panel() {
  ImGui::End();
}

}  // namespace zarovadav2::ui::widgets
