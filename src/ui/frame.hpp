#pragma once

// The drawing of one frame: the panels and the extra windows in their order, with each extra
// window's settings, and the logo's size.

#include <array>

#include "app/state.hpp"
#include "ui/widgets/extra_window.hpp"

namespace zarovadav2::ui {

// The extra windows in the order the frame draws them.
enum class ExtraWindow {
  Preferences,
  Options,
  Output,
  Findings,
  About,
  Shortcuts,
  AddPreset,
  DeletePreset,
};

// Titles, default sizes, minimum widths, resizing, collapsing and placement of each.
extern const std::array<widgets::WindowSettings, 8> kWindowSettings;
const widgets::WindowSettings& window_settings(ExtraWindow window);

// Draws the whole window for one frame: the top, bottom, left and central panels, then every
// extra window whose flag is set, in the order above with the logo layer between the findings
// and About windows. Widgets only queue actions, set flags or edit fields; nothing here waits.
void draw_ui(app::AppState& app);

// Logo size in points: at most 180 wide, aspect kept.
ImVec2 logo_size(int texture_width, int texture_height);

}  // namespace zarovadav2::ui
