#pragma once

// One frame of the window: dropped folders, the channels drained, the keyboard shortcuts, the
// drawing through `FrameToolkit`, the queued actions and the repaint decision. Window thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state.hpp"

namespace zarovadav2::app {

// The keys the window's shortcuts use.
enum class ShortcutKey { O, S, L, G, A, F, OpenBracket, CloseBracket, F9, Comma, Q };

// A key press with a modifier pattern: the key, Shift and Alt when asked for, and the Ctrl state
// exactly. A Shift or Alt the pattern does not ask for is ignored.
struct KeyPattern {
  ShortcutKey key = ShortcutKey::O;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The 11 shortcut rows in the order `update` tests them.
struct ShortcutRow {
  KeyPattern keys;
  std::string_view name;  // what the row does, for logs and tests
};
extern const std::array<ShortcutRow, 11> kShortcutRows;

// Ctrl+Q closes the window as its title-bar button does. It is tested before the rows and also
// while a text field has the focus: it is the one key a user expects to work anywhere.
inline constexpr KeyPattern kQuitKeys{ShortcutKey::Q, true, false, false};

// What the frame asks of the toolkit after it is drawn.
enum class Repaint {
  WaitForInput,  // nothing running: the loop sleeps until an event or a wake
  Immediate,     // actions were queued (their effects show at once) or the search wants focus
  After50ms,     // a scan, job or indicator scan runs: keep the spinner and the figures moving
};
inline constexpr std::chrono::milliseconds kBusyRepaintDelay{50};

// The frame's last step, the repaint request, from the flags and the number of actions queued by
// drawing time.
Repaint repaint_decision(const AppState& state, std::size_t actions_queued);

// The toolkit operations the frame uses; the window implements them over ImGui and GLFW, tests
// over a script.
class FrameToolkit {
 public:
  virtual ~FrameToolkit() = default;
  // Paths of the files dropped on the window this frame, in drop order (absent: no path).
  virtual std::vector<std::optional<std::filesystem::path>> dropped_files() = 0;
  // A text field or other widget has the keyboard focus.
  virtual bool widget_has_keyboard_focus() = 0;
  // Takes one key press of this frame matching `pattern`; true when there was one.
  virtual bool consume_key(const KeyPattern& pattern) = 0;
  // The native folder picker (no title, no start folder); absent when cancelled.
  virtual std::optional<std::filesystem::path> pick_folder() = 0;
  // Draws the whole window for this frame.
  virtual void draw(AppState& state) = 0;
  virtual void request_repaint(Repaint repaint) = 0;
  // Closes the window after this frame, with the same saving and exit as its close button.
  virtual void request_close() = 0;
};

// Queues StartScan for the first dropped path that names a directory (links followed).
void open_dropped_folder(AppState& state,
                         const std::vector<std::optional<std::filesystem::path>>& dropped);

// Ctrl+Q first, whatever has the focus: it asks the toolkit to close the window and ends the
// test. Then the shortcut rows in order (none while a widget has keyboard focus); each consumes
// its key press even when its condition fails; the first pressed row whose condition holds acts.
void handle_shortcuts(AppState& state, FrameToolkit& toolkit);

// Applies waiting scan messages, task messages and previews, without blocking.
void drain_channels(AppState& state);

// One frame, in order: dropped folder, scan and task messages, previews, shortcuts, drawing,
// queued actions, the live-mode check and the repaint request.
void update(AppState& state, FrameToolkit& toolkit);

}  // namespace zarovadav2::app
