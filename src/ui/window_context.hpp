#pragma once

// What the window keeps beside the application state: the style fields ImGui has no place for,
// the fonts of the text styles, the remembered panel width and the pending font rebuild. One per
// process, touched only on the window thread.

#include <cstddef>
#include <optional>

#include <imgui.h>

#include "app/appearance.hpp"

namespace zarovadav2::ui {

// Colours of the colour scheme that have no ImGuiCol of their own.
struct OwnColours {
  ImVec4 strong_text;
  ImVec4 weak_text;
  ImVec4 hyperlink;
  ImVec4 warning;
  ImVec4 error;
  ImVec4 faint_bg;
  ImVec4 extreme_bg;
  ImVec4 code_bg;
  ImVec4 panel_fill;
};

// The fonts of the five text styles, the large icons (About window, preview states) and the
// preview's text.
struct TextFonts {
  ImFont* small = nullptr;
  ImFont* body = nullptr;
  ImFont* button = nullptr;
  ImFont* heading = nullptr;
  ImFont* monospace = nullptr;
  ImFont* icon_large = nullptr;
  // The file preview's text: monospace at 12 points whatever the UI scale, and its oblique face.
  ImFont* preview_text = nullptr;
  ImFont* preview_italic = nullptr;
};

inline constexpr float kLeftPanelDefaultWidth = 350;
inline constexpr float kLeftPanelMinWidth = 200;
inline constexpr float kLeftPanelMaxWidth = 800;

struct WindowContext {
  OwnColours colours{};
  bool dark_mode = false;
  app::ScaleValues scale = app::ui_scale_values(1.0f);
  TextFonts fonts;
  // The fonts must be built again at `scale` before the next frame (never inside one).
  bool fonts_stale = true;
  // Set once a width was remembered or dragged; 350 until then. In points of UI size 100 %: the
  // panel is this times the UI scale wide, within its range times the UI scale.
  std::optional<float> left_panel_width;
  // The height the left panel's controls took when last drawn (0: not drawn yet).
  float left_controls_height = 0;
  // The width the status figures took when last drawn (0: not drawn yet).
  float status_figures_width = 0;
  // Something was laid out with sizes measured only in this frame: draw one more.
  bool layout_frame_requested = false;
  // The preset just added, which the presets area scrolls into view when it next draws it.
  std::optional<std::size_t> reveal_preset;
  // Frames spent scrolling it into view so far.
  int reveal_frames = 0;
};

WindowContext& window_context();

// Asks for one more frame after this one, for a layout that depends on sizes measured while it
// was drawn.
void request_layout_frame();

}  // namespace zarovadav2::ui
