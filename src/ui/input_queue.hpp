#pragma once

// Input events queued as they arrive and handed to ImGui one frame at a time. ImGui 1.86 reads
// key and button states, not events, so a press and its release arriving between two frames
// would cancel out; here the release waits for the next frame, and the loop is asked for that
// frame. Key codes are GLFW's, which is also ImGui's key map in this window.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace zarovadav2::ui {

struct InputEvent {
  enum class Kind { Key, Character, MouseButton, Scroll, Focus };
  Kind kind = Kind::Key;
  int code = 0;          // key code, mouse button, character, or focus (1 gained, 0 lost)
  bool down = false;     // key and button: pressed (true) or released
  float dx = 0, dy = 0;  // scroll

  static InputEvent key(int code, bool down) { return {Kind::Key, code, down}; }
  static InputEvent character(unsigned code) {
    return {Kind::Character, static_cast<int>(code), false};
  }
  static InputEvent mouse_button(int button, bool down) {
    return {Kind::MouseButton, button, down};
  }
};

class InputQueue {
 public:
  void push(InputEvent event) { events_.push_back(event); }
  void push_drop(std::vector<std::filesystem::path> paths);

  // Applies events in order until one would change a key or button already changed in this
  // frame, or a modifier (Ctrl, Shift, Alt, Super) would change after another key did; that one
  // and the rest wait. So a key is seen with the modifiers held when it was pressed, also when
  // Ctrl is let go before the key and both arrive between two frames. Sets the modifier flags
  // from the keys held.
  void apply_frame();
  bool pending() const { return !events_.empty(); }

  // The paths dropped since the last frame, taken once.
  std::vector<std::optional<std::filesystem::path>> take_dropped();

  // Mouse buttons as this queue has them (ImGui's MouseDown is set from these each frame).
  const bool* mouse_down() const { return mouse_down_; }

 private:
  std::deque<InputEvent> events_;
  std::vector<std::optional<std::filesystem::path>> dropped_;
  bool mouse_down_[5] = {};
};

// The queue of the running window (and of the harness).
InputQueue& input_queue();

}  // namespace zarovadav2::ui
