/*
 * Frames the items laid out between begin and end by closing them as one ImGui group and measuring
 * it.
 */
#include "ui/widgets/group_box.hpp"

#include <imgui.h>

#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::widgets {
namespace {

constexpr float kInset = 6;

}  // namespace

void begin_group_box() {
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, kInset));
  ImGui::Indent(kInset);
}

void end_group_box(std::string_view name) {
  ImGui::Unindent(kInset);
  ImGui::Dummy(ImVec2(0, kInset));
  ImGui::EndGroup();
  const ImVec2 min = ImGui::GetItemRectMin();
  // The right edge comes from the remaining content region, not the group, so the frame spans the
  // full width even around narrow items.
  const ImVec2 max(ImGui::GetContentRegionAvail().x + ImGui::GetCursorScreenPos().x,
                   ImGui::GetItemRectMax().y);
  ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border),
                                      ImGui::GetStyle().FrameRounding + 2);
  record_rect(WidgetKind::GroupBox, name, min, max);
}

}  // namespace zarovadav2::ui::widgets
