#include "ui/widgets/extra_window.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {

namespace {

// Top left corner of the window's first position along one axis: `inset` from the near edge
// (anchor 0, less where the window would cross the far edge) or from the far one (anchor 1),
// never off the display's near edge.
float first_coordinate(float display, float size, float anchor, float inset) {
  const float far_side = display - size - inset;
  // Near the near edge, but not so near that the window runs past the far one.
  return std::max(0.0f, anchor < 0.5f ? std::min(inset, display - size) : far_side);
}

ImVec2 first_position(const WindowSettings& settings, ImVec2 size) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  return ImVec2(
      first_coordinate(display.x, size.x, settings.first_anchor.x, settings.first_inset.x),
      first_coordinate(display.y, size.y, settings.first_anchor.y, settings.first_inset.y));
}

}  // namespace

bool begin_extra_window(const WindowSettings& settings, bool* open) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                           ImGuiWindowFlags_NoSavedSettings;
  const bool sized = settings.default_size.x > 0 && settings.default_size.y > 0;
  if (!settings.resizable)
    flags |= ImGuiWindowFlags_NoResize;
  if (!settings.resizable || !sized)
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  if (!settings.collapsible)
    flags |= ImGuiWindowFlags_NoCollapse;
  // Sizes are points of UI size 100 %: the text grows with the UI size, so do the windows. None
  // is larger than the main window, so a centred one (which cannot be moved) keeps its title bar
  // and its buttons in view.
  const float scale = window_context().scale.factor;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 size(std::min(settings.default_size.x * scale, display.x),
                    std::min(settings.default_size.y * scale, display.y));
  if (settings.centred) {
    flags |= ImGuiWindowFlags_NoMove;
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  } else if (settings.first_anchor.x >= 0 && settings.first_anchor.y >= 0) {
    ImGui::SetNextWindowPos(first_position(settings, size), ImGuiCond_FirstUseEver);
  }
  if (sized)
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(settings.min_width * scale, display.x), 0),
                                      ImVec2(std::max(display.x, 1.0f), std::max(display.y, 1.0f)));
  const std::string title(settings.title);
  const bool visible = ImGui::Begin(title.c_str(), open, flags);
  record_rect(WidgetKind::Window, settings.title, ImGui::GetWindowPos(),
              ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                     ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  return visible;
}

void end_extra_window() {
  ImGui::End();
}

}  // namespace zarovadav2::ui::widgets
