#pragma once

// The extra windows over the main window: each with a title bar whose close button clears a
// local open flag, none scrolling as a whole; centred ones sit with their centre on the main
// window's centre and cannot be dragged.

#include <string_view>

#include <imgui.h>

namespace zarovadav2::ui::widgets {

// Sizes in points of UI size 100 %, drawn times the UI scale and never larger than the display.
struct WindowSettings {
  std::string_view title;
  ImVec2 default_size;  // 0 x 0: none set (the window fits its content)
  float min_width = 0;  // 0: none set
  bool resizable = false;
  bool collapsible = false;
  bool centred = false;
  // Where a window that is not centred first opens in a session: per axis at the near edge
  // (anchor 0) or the far edge (anchor 1) of the display, `first_inset` points in, never past the
  // near edge; a negative anchor leaves it to ImGui.
  ImVec2 first_anchor = ImVec2(-1, -1);
  ImVec2 first_inset = ImVec2(0, 0);
};

// Begins the window; `open` is cleared by the title bar's close button. Returns whether the body
// should be drawn (false while collapsed). end_extra_window() must follow either way.
bool begin_extra_window(const WindowSettings& settings, bool* open);
void end_extra_window();

}  // namespace zarovadav2::ui::widgets
