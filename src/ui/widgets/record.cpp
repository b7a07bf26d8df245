/*
 * Appends a description of each widget to the caller's DrawRecord while one is set. Drawing code
 * calls record_last_item() right after an ImGui item, or record_rect() with a rectangle of its
 * own, and the first ends in the second. The record pointer is one piece of state for the whole
 * process and does not own the record, so the DrawRecord must stay alive until another one or null
 * is set. Entries pile up in drawing order, and nothing here empties the list.
 */
#include "ui/widgets/record.hpp"

#include <imgui_internal.h>

namespace zarovadav2::ui::widgets {
namespace {

DrawRecord* g_record = nullptr;

std::string current_window_name() {
  ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  return window ? std::string(window->Name) : std::string();
}

// Reads the flags in force at the moment of the call, so a widget must be recorded while its
// BeginDisabled() scope is still open.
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

// The rectangle is that of the item submitted last: another item drawn in between would put its
// own rectangle under this label.
void record_last_item(WidgetKind kind, std::string_view label) {
  record_rect(kind, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void record_rect(WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max) {
  if (!g_record)
    return;
  DrawnWidget widget;
  widget.kind = kind;
  widget.label = std::string(label);
  widget.min = min;
  widget.max = max;
  widget.enabled = items_enabled();
  widget.window = current_window_name();
  if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead()) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    widget.clip_min = draw->GetClipRectMin();
    widget.clip_max = draw->GetClipRectMax();
    // A child's part past its clip may lie in the part of a parent that scrolls.
    for (const ImGuiWindow* w = window; w;
         w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr) {
      // The loop climbs through child windows and ends after the first window that is not a child.
      // A flag once set stays set on the way up.
      const bool wheel = (w->Flags & ImGuiWindowFlags_NoScrollWithMouse) == 0;
      widget.scrolls_x = widget.scrolls_x || w->ScrollbarX;
      widget.scrolls_y = widget.scrolls_y || w->ScrollbarY || (wheel && w->ScrollMax.y > 0);
    }
  }
  widget.text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  g_record->widgets.push_back(std::move(widget));
}

}  // namespace zarovadav2::ui::widgets
