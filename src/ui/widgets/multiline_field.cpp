/*
 * Runs ImGui's multi-line input, then paints the hint over it through the draw list, so the hint
 * never enters `text`.
 */
#include "ui/widgets/multiline_field.hpp"

#include <imgui_stdlib.h>

#include "ui/widgets/record.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::widgets {

bool multiline_field(std::string_view id, std::string& text, std::string_view hint, ImVec2 size) {
  const std::string key(id);
  const bool changed = ImGui::InputTextMultiline(key.c_str(), &text, size);
  record_last_item(WidgetKind::TextField, id.substr(0, id.find("##")));
  // The active state and rectangle queried here belong to the last item, so no other ImGui item
  // may come between the input and this block.
  if (text.empty() && !ImGui::IsItemActive()) {
    const ImVec2 at(ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x,
                    ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y);
    ImGui::GetWindowDrawList()->AddText(
        at, ImGui::ColorConvertFloat4ToU32(window_context().colours.weak_text), hint.data(),
        hint.data() + hint.size());
  }
  return changed;
}

}  // namespace zarovadav2::ui::widgets
