/*
 * Answers the frame's toolkit calls from ImGui's state, the input queue and the platform's folder
 * picker. While draw_ui runs, a file-wide pointer names the toolkit, so free functions called by
 * widgets can reach it; at other times they fall back to the platform or the current GLFW window.
 * The pointer has no lock, so drawing belongs on one thread. Close and layout requests are flags
 * cleared by reading, so a second reader in the same frame would miss them.
 */
#include "ui/imgui_toolkit.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

#include "platform/folder_picker.hpp"
#include "ui/frame.hpp"
#include "ui/input_queue.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui {
namespace {

// A consumed key looks held, not freshly pressed, to every widget after the shortcuts.
constexpr float kConsumedDuration = 1000.0f;

// The toolkit whose `draw` runs: widgets that open the folder picker reach it here.
ImGuiToolkit* drawing_toolkit = nullptr;

}  // namespace

int glfw_key(app::ShortcutKey key) {
  switch (key) {
    case app::ShortcutKey::O:
      return GLFW_KEY_O;
    case app::ShortcutKey::S:
      return GLFW_KEY_S;
    case app::ShortcutKey::L:
      return GLFW_KEY_L;
    case app::ShortcutKey::G:
      return GLFW_KEY_G;
    case app::ShortcutKey::A:
      return GLFW_KEY_A;
    case app::ShortcutKey::F:
      return GLFW_KEY_F;
    case app::ShortcutKey::OpenBracket:
      return GLFW_KEY_LEFT_BRACKET;
    case app::ShortcutKey::CloseBracket:
      return GLFW_KEY_RIGHT_BRACKET;
    case app::ShortcutKey::F9:
      return GLFW_KEY_F9;
    case app::ShortcutKey::Comma:
      return GLFW_KEY_COMMA;
    case app::ShortcutKey::Q:
      return GLFW_KEY_Q;
  }
  // Reached only by a value outside the enum. GLFW_KEY_UNKNOWN is -1, which consume_key turns down
  // before using it as an index.
  return GLFW_KEY_UNKNOWN;
}

std::vector<std::optional<std::filesystem::path>> ImGuiToolkit::dropped_files() {
  return input_queue().take_dropped();
}

bool ImGuiToolkit::widget_has_keyboard_focus() {
  return ImGui::GetIO().WantTextInput;
}

bool ImGuiToolkit::consume_key(const app::KeyPattern& pattern) {
  ImGuiIO& io = ImGui::GetIO();
  const int key = glfw_key(pattern.key);
  // The duration is exactly 0 only in the frame where the key goes down; it is negative while the
  // key is up and grows while it is held. Holding a key thus fires its shortcut once.
  if (key < 0 || io.KeysDownDuration[key] != 0.0f)
    return false;
  // Ctrl must match exactly, but Shift and Alt are only checked when the pattern wants them. A
  // Ctrl+S pattern also accepts Ctrl+Shift+S, so the pattern with more modifiers has to be tried
  // first.
  if (io.KeyCtrl != pattern.ctrl || (pattern.shift && !io.KeyShift) || (pattern.alt && !io.KeyAlt))
    return false;
  io.KeysDownDuration[key] = kConsumedDuration;
  return true;
}

std::optional<std::filesystem::path> ImGuiToolkit::pick_folder() {
  return folder_picker ? folder_picker() : platform::pick_folder();
}

std::optional<std::filesystem::path> pick_folder_in_frame() {
  return drawing_toolkit ? drawing_toolkit->pick_folder() : platform::pick_folder();
}

bool ImGuiToolkit::take_close_request() {
  return std::exchange(close_requested_, false);
}

void request_close_in_frame() {
  if (drawing_toolkit) {
    drawing_toolkit->request_close();
    return;
  }
  // Drawn outside a toolkit's frame (a bare tool window): the current GLFW window, if any.
  if (GLFWwindow* window = glfwGetCurrentContext())
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

bool layout_unsettled() {
  // Taken before the early returns below, so the request is cleared whichever check gives the
  // answer.
  const bool requested = std::exchange(window_context().layout_frame_requested, false);
  const ImGuiContext& g = *GImGui;
  for (const ImGuiWindow* window : g.Windows) {
    if (window->Active && (window->Appearing || window->HiddenFramesCanSkipItems > 0 ||
                           window->HiddenFramesCannotSkipItems > 0))
      return true;
  }
  for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
    const ImGuiTable* table = const_cast<ImGuiContext&>(g).Tables.TryGetMapData(i);
    // ImGui keeps tables that are no longer drawn. Only those of this frame count, or a table
    // hidden in the middle of fitting could ask for frames again and again.
    if (!table || table->LastFrameActive != g.FrameCount)
      continue;
    for (int column = 0; column < table->ColumnsCount; ++column) {
      if (table->Columns[column].AutoFitQueue != 0)
        return true;
    }
  }
  return requested;
}

void ImGuiToolkit::draw(app::AppState& state) {
  drawing_toolkit = this;
  draw_ui(state);
  // Cleared before extra_draw, so whatever that draws gets the fallbacks of pick_folder_in_frame
  // and request_close_in_frame.
  drawing_toolkit = nullptr;
  if (extra_draw)
    extra_draw(state);
}

}  // namespace zarovadav2::ui
