#include "ui/widgets/menus.hpp"

#include <string>

#include <imgui.h>

#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::widgets {
namespace {

// The record keeps the visible part of a label that carries an id after "##".
std::string_view visible_part(std::string_view text) {
  return text.substr(0, text.find("##"));
}

}  // namespace

bool begin_menu_bar(std::string_view id) {
  const std::string name(id);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse |
                                      ImGuiWindowFlags_NoBackground;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool child = ImGui::BeginChild(name.c_str(), size, false, kFlags);
  ImGui::PopStyleVar();
  if (!child || !ImGui::BeginMenuBar()) {
    ImGui::EndChild();
    return false;
  }
  return true;
}

void end_menu_bar() {
  ImGui::EndMenuBar();
  ImGui::EndChild();
}

bool begin_menu(std::string_view text, bool enabled) {
  const std::string label(text);
  if (!enabled) {
    // ImGui greys a disabled menu inside BeginMenu; the outer scope makes the record see it too.
    // A disabled menu never opens, so the scope ends in this window.
    ImGui::BeginDisabled();
    ImGui::BeginMenu(label.c_str(), false);
    record_last_item(WidgetKind::Menu, visible_part(text));
    ImGui::EndDisabled();
    return false;
  }
  const bool open = ImGui::BeginMenu(label.c_str(), true);
  record_last_item(WidgetKind::Menu, visible_part(text));
  return open;
}

void end_menu() {
  ImGui::EndMenu();
}

bool menu_item(std::string_view text, bool enabled) {
  const std::string label(text);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::MenuItem(label.c_str());
  record_last_item(WidgetKind::MenuItem, visible_part(text));
  ImGui::EndDisabled();
  return clicked && enabled;
}

bool menu_check_item(std::string_view text, bool& value) {
  const std::string label(text);
  const bool clicked = ImGui::MenuItem(label.c_str(), nullptr, &value);
  record_last_item(WidgetKind::CheckBox, visible_part(text));
  return clicked;
}

void close_menu() {
  ImGui::CloseCurrentPopup();
}

}  // namespace zarovadav2::ui::widgets
