#include "ui/widgets/fitted_scroll_area.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {
namespace {

// What was measured in the last frame, kept in the window's own storage under the area's id.
struct Keys {
  ImGuiID width;
  ImGuiID height;
  ImGuiID bottom;  // the area's bottom edge below the window's content start
};

Keys keys_for(const char* id) {
  ImGui::PushID(id);
  const Keys keys{ImGui::GetID("width"), ImGui::GetID("height"), ImGui::GetID("bottom")};
  ImGui::PopID();
  return keys;
}

void store(ImGuiID key, float value) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  if (storage.GetFloat(key, -1) != value) {
    storage.SetFloat(key, value);
    request_layout_frame();
  }
}

// The height left for the area: the display less what the window drew above it (title bar,
// padding, content) and below it in the last frame, and the bottom padding.
float room(const ImGuiWindow& window, float last_bottom) {
  const float above = ImGui::GetCursorScreenPos().y - window.Pos.y;
  const float content = std::max(window.ContentSize.y, window.ContentSizeIdeal.y);
  const float below = std::max(0.0f, content - last_bottom);
  const float bottom = window.WindowPadding.y + 2 * window.WindowBorderSize;
  return std::max(2 * ImGui::GetFrameHeight(),
                  ImGui::GetIO().DisplaySize.y - above - below - bottom);
}

}  // namespace

void begin_fitted_scroll_area(const char* id) {
  const Keys keys = keys_for(id);
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const float content_width = storage.GetFloat(keys.width, 1);
  const float content_height = storage.GetFloat(keys.height, 1);
  const float height = std::min(content_height, room(window, storage.GetFloat(keys.bottom, 0)));
  const bool scrolls = height < content_height;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Never wider than the window would be across the whole display (wherever it stands now: a
  // centred window moves as it grows).
  const float widest = ImGui::GetIO().DisplaySize.x -
                       (ImGui::GetCursorScreenPos().x - window.Pos.x) - window.WindowPadding.x -
                       window.WindowBorderSize;
  const float width =
      std::max(1.0f, std::min(content_width + (scrolls ? style.ScrollbarSize : 0), widest));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground;
  if (!scrolls)
    flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild(id, ImVec2(width, std::max(1.0f, height)), false, flags);
}

void end_fitted_scroll_area(const char* id) {
  const ImGuiWindow& area = *ImGui::GetCurrentWindow();
  // Measured from the content's start, which moves with the scroll: the scroll does not count.
  const float width = area.DC.IdealMaxPos.x - area.DC.CursorStartPos.x;
  const float height =
      std::max(area.DC.CursorMaxPos.y, area.DC.IdealMaxPos.y) - area.DC.CursorStartPos.y;
  ImGui::EndChild();
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const Keys keys = keys_for(id);
  store(keys.width, width);
  store(keys.height, height);
  store(keys.bottom, ImGui::GetItemRectMax().y - window.DC.CursorStartPos.y);
}

}  // namespace zarovadav2::ui::widgets
