/*
 * Spreads queued input over frames so that each key or mouse button changes at most once in a
 * frame. Events enter at the back of one queue, and apply_frame takes them from the front into
 * ImGui's IO, so it must run before NewFrame. What it leaves behind keeps pending() true. Dropped
 * paths go through a separate list. Nothing is locked, so pushing and applying belong on one
 * thread.
 */
#include "ui/input_queue.hpp"

#include <set>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace zarovadav2::ui {
namespace {

bool is_modifier(int key) {
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER:
      return true;
    default:
      return false;
  }
}

// Left and right keys are joined: releasing one Ctrl while the other is held leaves KeyCtrl set.
void set_modifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

}  // namespace

void InputQueue::push_drop(std::vector<std::filesystem::path> paths) {
  for (std::filesystem::path& path : paths)
    dropped_.emplace_back(std::move(path));
}

void InputQueue::apply_frame() {
  ImGuiIO& io = ImGui::GetIO();
  std::set<int> keys_changed;
  std::set<int> buttons_changed;
  bool other_key_changed = false;
  while (!events_.empty()) {
    const InputEvent& event = events_.front();
    if (event.kind == InputEvent::Kind::Key) {
      // Codes outside the array, such as GLFW_KEY_UNKNOWN (-1), are dropped. The pop is needed
      // before continue, or the loop would meet the same event forever.
      if (event.code < 0 || event.code >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
        events_.pop_front();
        continue;
      }
      const bool modifier = is_modifier(event.code);
      // With Ctrl held, S pressed and then Ctrl released between two frames: this frame takes the
      // press, and the release stops the loop unpopped, so S is seen with Ctrl. The next frame
      // starts with the release.
      if ((modifier && other_key_changed) || !keys_changed.insert(event.code).second)
        break;
      other_key_changed = other_key_changed || !modifier;
      io.KeysDown[event.code] = event.down;
    } else if (event.kind == InputEvent::Kind::MouseButton) {
      if (event.code < 0 || event.code >= 5) {
        events_.pop_front();
        continue;
      }
      if (!buttons_changed.insert(event.code).second)
        break;
      mouse_down_[event.code] = event.down;
    } else if (event.kind == InputEvent::Kind::Character) {
      io.AddInputCharacter(static_cast<unsigned int>(event.code));
    } else if (event.kind == InputEvent::Kind::Scroll) {
      // Scroll steps add up within a frame, so two steps of 1 give 2 and neither has to wait.
      io.MouseWheelH += event.dx;
      io.MouseWheel += event.dy;
    } else {
      // ImGui clears every key when the window loses focus, at the next NewFrame: a focus change
      // gets a frame of its own, so keys that arrive with it are not cleared with it.
      if (!keys_changed.empty() || !buttons_changed.empty())
        break;
      io.AddFocusEvent(event.code != 0);
      events_.pop_front();
      break;
    }
    events_.pop_front();
  }
  set_modifiers(io);
  for (int button = 0; button < 5; ++button)
    io.MouseDown[button] = mouse_down_[button];
}

std::vector<std::optional<std::filesystem::path>> InputQueue::take_dropped() {
  return std::exchange(dropped_, {});
}

InputQueue& input_queue() {
  // Never destroyed, so code that runs during static destruction still finds a valid queue.
  static auto* queue = new InputQueue();
  return *queue;
}

}  // namespace zarovadav2::ui
