#pragma once

// A headless window for tests: ImGui with a null renderer (the font atlas is built, nothing is
// drawn to a screen), frames run on demand with scripted input, and a record of what each frame
// drew (widget kind, label, rectangle, enabled state) through the widgets of src/ui/widgets.
//
//   ui::testing::Harness window;                  // 1200 x 800 points
//   auto app = window.create_app();               // the window's own creation, factory settings
//   window.update(*app);                          // one frame of the real `update`
//   window.press(GLFW_KEY_S, ui::testing::kCtrl); // Ctrl+S, delivered over the next frames
//   window.click("Close");                        // press and release on the widget's centre
//   window.update(*app, 3);
//   window.find("Version: 2.0.1")->enabled;
//
// Input is handed over one frame at a time as in the real window, so a key press and its
// release take two frames and a click takes two frames (press, then release). One harness at a
// time; it owns the ImGui context while it lives.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/state.hpp"
#include "ui/imgui_toolkit.hpp"
#include "ui/widgets/record.hpp"

namespace zarovadav2::ui::testing {

enum Modifiers : unsigned {
  kNoModifiers = 0,
  kCtrl = 1,
  kShift = 2,
  kAlt = 4,
};

class Harness {
 public:
  explicit Harness(ImVec2 display = ImVec2(1200, 800));
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The window's creation (appearance from `config`, factory settings when absent; the logo
  // from `assets_folder` when given).
  std::unique_ptr<app::AppState> create_app(std::optional<records::AppConfig> config = {},
                                            std::optional<std::filesystem::path> launch_folder = {},
                                            std::filesystem::path assets_folder = {});

  // Runs `count` frames of `app::update`; returns the last frame's record.
  const widgets::DrawRecord& update(app::AppState& state, int count = 1);
  // Runs frames as the window does once input has stopped: one, then more while the layout is
  // unsettled (`layout_unsettled`), at most as many as the window draws in a row.
  const widgets::DrawRecord& settle(app::AppState& state);
  // Queues a scan of `folder` and runs frames until it is over (at most 10 seconds); false when
  // it was not.
  bool scan(app::AppState& state, const std::filesystem::path& folder);
  // Runs one frame drawing `body` alone.
  const widgets::DrawRecord& frame(const std::function<void()>& body);

  // Queues a key press and release with modifiers (GLFW key codes).
  void press(int key, unsigned modifiers = kNoModifiers);
  // Queues text as typed characters.
  void type(std::string_view utf8);
  void move_mouse(ImVec2 position) { mouse_ = position; }
  // Moves to the centre of the last frame's widget with `label` and queues a left click; false
  // when the last frame drew no such widget.
  bool click(std::string_view label);
  // Queues a left click at `position`, or only its press or release (drags: press, move over
  // frames, release).
  void click_at(ImVec2 position);
  void press_mouse();
  void release_mouse();
  // Queues the window gaining or losing the keyboard focus.
  void focus(bool gained);
  // Queues paths dropped on the window.
  void drop(std::vector<std::filesystem::path> paths);

  const widgets::DrawRecord& last() const { return record_; }
  // The first widget of the last frame with exactly `label` (and `kind` when given).
  const widgets::DrawnWidget* find(std::string_view label,
                                   std::optional<widgets::WidgetKind> kind = std::nullopt) const;
  // The labels of the last frame's widgets drawn inside ImGui window `window` and the scroll
  // areas inside it, in order.
  std::vector<std::string> labels_in(std::string_view window) const;

  ImGuiToolkit& toolkit() { return toolkit_; }
  // Seconds of toolkit time per frame.
  double frame_seconds = 1.0 / 60.0;

 private:
  void run_frame(const std::function<void()>& body);

  ImGuiContext* context_ = nullptr;
  ImGuiToolkit toolkit_;
  widgets::DrawRecord record_;
  ImVec2 display_;
  ImVec2 mouse_{-1, -1};
};

}  // namespace zarovadav2::ui::testing
