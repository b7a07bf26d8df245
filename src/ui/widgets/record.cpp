#include "ui/widgets/record.hpp"

#include <imgui_internal.h>

namespace zarovadav2::ui::widgets {
namespace {

DrawRecord* g_record = nullptr;

std::string current_window_name() {
  ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  return window ? std::string(window->Name) : std::string();
}

bool items_enabled() {
  return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
}

}  // namespace

std::string_view widget_kind_name(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Window:
      return "window";
    case WidgetKind::Panel:
      return "panel";
    case WidgetKind::Label:
      return "label";
    case WidgetKind::Heading:
      return "heading";
    case WidgetKind::Button:
      return "button";
    case WidgetKind::Separator:
      return "separator";
    case WidgetKind::Image:
      return "image";
    case WidgetKind::Glyph:
      return "glyph";
    case WidgetKind::TextField:
      return "text field";
    case WidgetKind::Spinner:
      return "spinner";
    case WidgetKind::GroupBox:
      return "group box";
    case WidgetKind::Menu:
      return "menu";
    case WidgetKind::MenuItem:
      return "menu item";
    case WidgetKind::CheckBox:
      return "check box";
    case WidgetKind::Slider:
      return "slider";
    case WidgetKind::Combo:
      return "combo";
  }
  return "widget";
}

void set_draw_record(DrawRecord* record) {
  g_record = record;
}

bool recording() {
  return g_record != nullptr;
}

void record_last_item(WidgetKind kind, std::string_view label) {
  if (!g_record)
    return;
  g_record->widgets.push_back({kind, std::string(label), ImGui::GetItemRectMin(),
                               ImGui::GetItemRectMax(), items_enabled(), current_window_name()});
}

void record_rect(WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max) {
  if (!g_record)
    return;
  g_record->widgets.push_back(
      {kind, std::string(label), min, max, items_enabled(), current_window_name()});
}

}  // namespace zarovadav2::ui::widgets
