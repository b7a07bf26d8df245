#pragma once

// The frame's toolkit over ImGui and GLFW: dropped files, key presses, the folder picker, the
// drawing and the repaint request, with the GLFW key of each shortcut key.

#include "app/update.hpp"

namespace zarovadav2::ui {

// The frame's toolkit operations over ImGui, the input queue and the platform's folder picker.
// `draw` draws the window with draw_ui; `extra_draw`, when set, draws more after it (tests).
class ImGuiToolkit : public app::FrameToolkit {
 public:
  std::vector<std::optional<std::filesystem::path>> dropped_files() override;
  bool widget_has_keyboard_focus() override;
  bool consume_key(const app::KeyPattern& pattern) override;
  std::optional<std::filesystem::path> pick_folder() override;
  void draw(app::AppState& state) override;
  void request_repaint(app::Repaint repaint) override { repaint_ = repaint; }
  void request_close() override { close_requested_ = true; }

  app::Repaint repaint() const { return repaint_; }
  // Whether a close was asked for since the last call; the runner then ends its loop.
  bool take_close_request();

  // Replaces the folder picker (tests).
  std::optional<std::filesystem::path> (*folder_picker)() = nullptr;
  void (*extra_draw)(app::AppState&) = nullptr;

 private:
  app::Repaint repaint_ = app::Repaint::WaitForInput;
  bool close_requested_ = false;
};

// The folder picker of the toolkit drawing the current frame (the platform's when none is).
std::optional<std::filesystem::path> pick_folder_in_frame();

// Asks the toolkit drawing the current frame to close the window (File > Exit).
void request_close_in_frame();

// Whether the frame just drawn left its layout unfinished, so the next frame would look
// different without any input: a part measured new sizes (request_layout_frame), a window
// appeared (ImGui draws a new window hidden first and sizes it on its next frame), or a table
// is still fitting its columns to their content (ImGui fits new columns over three frames).
// Clears the request.
bool layout_unsettled();
// The frames the window draws in a row while the layout is unsettled: a bound, in case two sizes
// keep trading places.
inline constexpr int kMaxLayoutFrames = 8;

// The GLFW key code of a shortcut key.
int glfw_key(app::ShortcutKey key);

}  // namespace zarovadav2::ui
