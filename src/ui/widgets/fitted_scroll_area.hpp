#pragma once

// A vertical scroll area for a window that fits its content: exactly as large as what it holds
// while the display has room for the window around it, and as high as that room (scrolling)
// when it has not, so the window never grows past the display. ImGui cannot fit a window to a
// child window's content, so the sizes are measured as they are drawn and used from the next
// frame on; a change asks for one more frame. Window thread only.

namespace zarovadav2::ui::widgets {

// Begins the area in the current window; end_fitted_scroll_area() with the same id must follow.
void begin_fitted_scroll_area(const char* id);
void end_fitted_scroll_area(const char* id);

}  // namespace zarovadav2::ui::widgets
