#include "ui/widgets/extra_window.hpp"

#include <cfloat>
#include <string>

#include "ui/widgets/record.hpp"

namespace zarovadav2::ui {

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
  if (settings.centred) {
    flags |= ImGuiWindowFlags_NoMove;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  if (sized)
    ImGui::SetNextWindowSize(settings.default_size, ImGuiCond_Appearing);
  if (settings.min_width > 0)
    ImGui::SetNextWindowSizeConstraints(ImVec2(settings.min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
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

}  // namespace zarovadav2::ui
