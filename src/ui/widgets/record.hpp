#pragma once

// A record of what a frame drew, for the headless harness: each widget drawn through the
// adapters of this folder adds its kind, label, rectangle and enabled state while a record is
// active. Without one, recording costs one pointer test.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

enum class WidgetKind {
  Window,
  Panel,
  Label,
  Heading,
  Button,
  Separator,
  Image,
  Glyph,
  TextField,
  Spinner,
  GroupBox,
  Menu,
  MenuItem,
  CheckBox,
  Slider,
  Combo,
};

std::string_view widget_kind_name(WidgetKind kind);

struct DrawnWidget {
  WidgetKind kind = WidgetKind::Label;
  std::string label;
  ImVec2 min;  // screen rectangle in points
  ImVec2 max;
  bool enabled = true;
  std::string window;  // the ImGui window it was drawn in
  // What of it can be seen: the clip rectangle it was drawn under (text beyond it is cut).
  ImVec2 clip_min;
  ImVec2 clip_max;
  ImVec4 text_colour;  // the text colour it was drawn in
  // Whether the user can scroll the window it was drawn in, or a window that holds it, along each
  // axis (a scroll bar, or the mouse wheel with content beyond the window), so that a part past
  // the clip can be brought into view.
  bool scrolls_x = false;
  bool scrolls_y = false;

  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
  // Whether the whole rectangle lies inside the clip rectangle (to within half a point).
  bool fully_visible() const {
    return min.x >= clip_min.x - 0.5f && min.y >= clip_min.y - 0.5f && max.x <= clip_max.x + 0.5f &&
           max.y <= clip_max.y + 0.5f;
  }
};

struct DrawRecord {
  std::vector<DrawnWidget> widgets;
};

// The record the next widgets go to; null stops recording.
void set_draw_record(DrawRecord* record);
bool recording();

// Adds the last ImGui item (its rectangle and enabled state) under `kind` and `label`.
void record_last_item(WidgetKind kind, std::string_view label);
// Adds an explicit rectangle (windows and panels).
void record_rect(WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max);

}  // namespace zarovadav2::ui::widgets
