#include "ui/widgets/check_box.hpp"

#include <string>

#include <imgui.h>

#include "ui/label_colours.hpp"
#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::widgets {

bool check_box(std::string_view caption, bool& value) {
  const std::string text(caption);
  ImGui::PushID(text.c_str());
  ImGui::BeginGroup();
  bool changed = ImGui::Checkbox("##box", &value);
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::PushStyleColor(ImGuiCol_Text, label_text_colour());
  // 0: wrap at the right edge of the current cell or window.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  // Disabled items report no clicks, so a greyed caption changes nothing.
  if (ImGui::IsItemClicked()) {
    value = !value;
    changed = true;
  }
  ImGui::EndGroup();
  record_last_item(WidgetKind::CheckBox, caption);
  ImGui::PopStyleColor();
  ImGui::PopID();
  return changed;
}

}  // namespace zarovadav2::ui::widgets
