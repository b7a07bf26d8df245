#pragma once

// The four panels of the main window as ImGui windows without decoration, laid out in the order
// top, bottom, left, central: each takes its strip of what the earlier ones left.

#include <string_view>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

// The area still free for panels in this frame, in screen points.
struct PanelArea {
  ImVec2 min;
  ImVec2 max;
};

// Starts the frame's panel layout on the whole display.
PanelArea full_panel_area();

// A panel across the top or bottom as high as its content, `row_height` (one row, or for the
// bottom panel as many as its content takes), plus the window padding, with a separator line on
// its inner edge. Call end_panel() after the content.
void begin_top_panel(const char* id, PanelArea& area, float row_height);
void begin_bottom_panel(const char* id, PanelArea& area, float row_height);

// A panel on the left, resizable by dragging its right edge. `width` is the remembered width:
// clamped to [min_width, max_width] and to the space available, and changed by a drag.
void begin_left_panel(const char* id, PanelArea& area, float& width, float min_width,
                      float max_width);

// The central panel: whatever is left.
void begin_central_panel(const char* id, const PanelArea& area);

void end_panel();

}  // namespace zarovadav2::ui::widgets
