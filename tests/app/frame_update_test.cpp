// The window's per-frame decisions without a toolkit: shortcuts, repaint, dropped folders, the
// auto-save clock and the creation order.

#include <gtest/gtest.h>

#include <deque>

#include "app/actions.hpp"
#include "app/saving.hpp"
#include "app/update.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;

// Compares all four fields, which is stricter than `consume_key` below, where extra modifiers
// pass.
bool same_pattern(const KeyPattern& a, const KeyPattern& b) {
  return a.key == b.key && a.ctrl == b.ctrl && a.shift == b.shift && a.alt == b.alt;
}

// A toolkit whose key presses are a script; each consume takes the first matching press.
class ScriptedToolkit : public FrameToolkit {
 public:
  std::vector<KeyPattern> pressed;
  bool focus = false;
  // An entry without a value is a dropped item that has no path.
  std::vector<std::optional<std::filesystem::path>> dropped;
  std::optional<std::filesystem::path> picked;
  std::vector<std::string> calls;
  // Empty until a frame asks for a repaint, so a missing request differs from each real value.
  std::optional<Repaint> repaint;

  std::vector<std::optional<std::filesystem::path>> dropped_files() override {
    // Hands the drop over once and leaves the list empty, so a second frame does not see it again.
    return std::exchange(dropped, {});
  }
  bool widget_has_keyboard_focus() override { return focus; }
  // Because extra modifiers pass, the pattern Ctrl+A also takes a press of Ctrl+Shift+A. The order
  // of the shortcut table has to allow for that.
  bool consume_key(const KeyPattern& pattern) override {
    for (auto it = pressed.begin(); it != pressed.end(); ++it) {
      // Modifiers the pattern does not ask for are ignored; Ctrl must match.
      if (it->key == pattern.key && it->ctrl == pattern.ctrl && (!pattern.shift || it->shift) &&
          (!pattern.alt || it->alt)) {
        // Erasing makes the iterator invalid, so the loop is left at once and only one press is
        // taken per call.
        pressed.erase(it);
        return true;
      }
    }
    return false;
  }
  std::optional<std::filesystem::path> pick_folder() override {
    // The call is recorded even when the picker is cancelled, which is an empty `picked`.
    calls.push_back("pick_folder");
    return picked;
  }
  void draw(AppState&) override { calls.push_back("draw"); }
  void request_repaint(Repaint value) override { repaint = value; }
  void request_close() override { ++closes; }
  int closes = 0;
};

KeyPattern ctrl(ShortcutKey key, bool shift = false) {
  return {key, true, shift, false};
}

// The names without payloads, in queue order.
std::vector<std::string> queued_names(const AppState& state) {
  std::vector<std::string> names;
  for (const UiAction& action : state.pending_actions)
    names.emplace_back(action_name(action));
  return names;
}

// The order is part of the behaviour: Ctrl+Shift+A has to stand before Ctrl+A, which would take
// the same press. Ctrl+Q is not a row of this table and has its own test below.
TEST(Shortcuts, TableOrderAndKeys) {
  const std::vector<KeyPattern> expected = {ctrl(ShortcutKey::O),
                                            ctrl(ShortcutKey::S),
                                            ctrl(ShortcutKey::L),
                                            ctrl(ShortcutKey::G),
                                            ctrl(ShortcutKey::A, true),
                                            ctrl(ShortcutKey::A),
                                            ctrl(ShortcutKey::F),
                                            ctrl(ShortcutKey::OpenBracket),
                                            ctrl(ShortcutKey::CloseBracket),
                                            {ShortcutKey::F9, false, false, false},
                                            ctrl(ShortcutKey::Comma)};
  // An ASSERT, since the loop indexes both lists by the same number.
  ASSERT_EQ(kShortcutRows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(same_pattern(kShortcutRows[i].keys, expected[i])) << i;
}

// Each row: its keys, the state that makes its condition hold, and its effect.
TEST(Shortcuts, EachRowActsOnlyWhenItsConditionHolds) {
  struct Case {
    KeyPattern keys;
    // The test reads only whether this is empty; the words tell the reader which condition the row
    // has.
    std::string needs;  // "", "folder", "root", "idle folder"
    std::vector<std::string> queued;
    // The window flag the row sets, or null for a row that queues an action.
    bool AppState::*flag;
  };
  // Ctrl+O and F9 are left out: one depends on the folder picker and the other toggles a flag that
  // starts as true, so they are tested on their own.
  const std::vector<Case> cases = {
      {ctrl(ShortcutKey::S), "folder", {"SaveSelection"}, nullptr},
      {ctrl(ShortcutKey::L), "folder", {"LoadSelection"}, nullptr},
      {ctrl(ShortcutKey::G), "idle folder", {}, &AppState::show_options_window},
      {ctrl(ShortcutKey::A, true), "root", {"DeselectAllNodes"}, nullptr},
      {ctrl(ShortcutKey::A), "root", {"SelectAllNodes"}, nullptr},
      {ctrl(ShortcutKey::F), "root", {"FocusSearchBox"}, nullptr},
      {ctrl(ShortcutKey::OpenBracket), "root", {"ExpandAllNodes"}, nullptr},
      {ctrl(ShortcutKey::CloseBracket), "root", {"CollapseAllNodes"}, nullptr},
      {ctrl(ShortcutKey::Comma), "", {}, &AppState::show_preferences},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "row " << static_cast<int>(test.keys.key));
    for (bool condition : {false, true}) {
      auto state = new_state();
      // Setting both folder and root meets all the non-empty conditions, as a new state is already
      // idle.
      if (condition && test.needs != "") {
        state->root_folder = "/tmp";
        state->root_node = 0;
      }
      // A row without a condition has no failing round to test.
      if (!condition && test.needs == "")
        continue;
      ScriptedToolkit toolkit;
      toolkit.pressed = {test.keys};
      handle_shortcuts(*state, toolkit);
      EXPECT_TRUE(toolkit.pressed.empty()) << "the press is consumed either way";
      EXPECT_EQ(queued_names(*state), condition ? test.queued : std::vector<std::string>{});
      if (test.flag) {
        // Both flags used here start as false, so the expected value is the condition itself.
        EXPECT_EQ(state.get()->*test.flag, condition);
      }
    }
  }
}

TEST(Shortcuts, FailedConditionStillConsumesAndLaterRowsAreTested) {
  auto state = new_state();
  ScriptedToolkit toolkit;
  // Ctrl+S without a folder does nothing, and F9 pressed in the same frame is still honoured.
  toolkit.pressed = {ctrl(ShortcutKey::S), {ShortcutKey::F9, false, false, false}};
  handle_shortcuts(*state, toolkit);
  EXPECT_TRUE(toolkit.pressed.empty());
  EXPECT_TRUE(state->pending_actions.empty());
  EXPECT_FALSE(state->show_preview_panel) << "F9 was honoured after the failed Ctrl+S";
}

// The table decides, not the order of the presses: L was pressed first, but the row of S comes
// earlier and acts. The L press is left over for a later frame.
TEST(Shortcuts, FirstMatchWinsAndTheRestWaits) {
  auto state = new_state();
  state->root_folder = "/tmp";
  state->root_node = 0;
  ScriptedToolkit toolkit;
  toolkit.pressed = {ctrl(ShortcutKey::L), ctrl(ShortcutKey::S)};
  handle_shortcuts(*state, toolkit);
  EXPECT_EQ(queued_names(*state), std::vector<std::string>{"SaveSelection"});
  ASSERT_EQ(toolkit.pressed.size(), 1u) << "later rows are not tested once one acted";
}

// The row with Shift comes first and takes the press although it has no root to act on, so nothing
// is left for the Ctrl+A row.
TEST(Shortcuts, CtrlShiftATakesDeselectEvenWithoutRoot) {
  auto state = new_state();
  ScriptedToolkit toolkit;
  toolkit.pressed = {ctrl(ShortcutKey::A, true)};
  handle_shortcuts(*state, toolkit);
  EXPECT_TRUE(toolkit.pressed.empty());
  EXPECT_TRUE(state->pending_actions.empty()) << "Ctrl+A must not see the Shift press";
}

// A folder alone is not enough for the options window; a running scan or another task refuses it,
// each by itself.
TEST(Shortcuts, CtrlGRefusedWhileScanningOrBusy) {
  for (bool AppState::*running : {&AppState::scanning, &AppState::busy}) {
    auto state = new_state();
    state->root_folder = "/tmp";
    state.get()->*running = true;
    ScriptedToolkit toolkit;
    toolkit.pressed = {ctrl(ShortcutKey::G)};
    handle_shortcuts(*state, toolkit);
    EXPECT_FALSE(state->show_options_window);
  }
}

// Ctrl has to match in both directions: F9's pattern asks for none, so Ctrl+F9 leaves the preview
// panel shown. In the second half the state would allow both presses, and only the focus holds
// them back.
TEST(Shortcuts, F9WithCtrlIsNotF9AndFocusDisablesAll) {
  auto state = new_state();
  ScriptedToolkit toolkit;
  toolkit.pressed = {{ShortcutKey::F9, true, false, false}};
  handle_shortcuts(*state, toolkit);
  EXPECT_TRUE(state->show_preview_panel);

  state->root_folder = "/tmp";
  state->root_node = 0;
  toolkit.focus = true;
  toolkit.pressed = {ctrl(ShortcutKey::OpenBracket), {ShortcutKey::F9, false, false, false}};
  handle_shortcuts(*state, toolkit);
  EXPECT_EQ(toolkit.pressed.size(), 2u) << "nothing is consumed while a widget has focus";
  EXPECT_TRUE(state->pending_actions.empty());
  EXPECT_TRUE(state->show_preview_panel);
}

// Ctrl+Q closes the window whatever has the focus, and nothing after it is tested that frame;
// Q alone and Alt+Q without Ctrl close nothing.
TEST(Shortcuts, CtrlQClosesEvenWhileAFieldHasFocus) {
  for (bool focus : {false, true}) {
    SCOPED_TRACE(focus);
    auto state = new_state();
    ScriptedToolkit toolkit;
    toolkit.focus = focus;
    toolkit.pressed = {ctrl(ShortcutKey::Q), ctrl(ShortcutKey::Comma)};
    handle_shortcuts(*state, toolkit);
    EXPECT_EQ(toolkit.closes, 1);
    // Only the Ctrl+Q press is gone; Ctrl+Comma is left unread, so the preferences stay closed in
    // the closing frame.
    EXPECT_EQ(toolkit.pressed.size(), 1u);
    EXPECT_FALSE(state->show_preferences);
  }
  auto state = new_state();
  ScriptedToolkit toolkit;
  toolkit.pressed = {{ShortcutKey::Q, false, false, false}, {ShortcutKey::Q, false, false, true}};
  handle_shortcuts(*state, toolkit);
  EXPECT_EQ(toolkit.closes, 0);
}

TEST(Shortcuts, CtrlOQueuesThePickedFolderOnly) {
  auto state = new_state();
  ScriptedToolkit toolkit;
  toolkit.pressed = {ctrl(ShortcutKey::O)};
  handle_shortcuts(*state, toolkit);
  EXPECT_TRUE(state->pending_actions.empty()) << "cancelled picker";
  // The cancelled round consumed its press too, so the script needs a new one.
  toolkit.pressed = {ctrl(ShortcutKey::O)};
  toolkit.picked = "/srv/project";
  handle_shortcuts(*state, toolkit);
  ASSERT_EQ(state->pending_actions.size(), 1u);
  EXPECT_EQ(debug_text(state->pending_actions[0]), "StartScan(\"/srv/project\")");
}

// Entries are tried in order; one without a path and a plain file are passed over. The first
// folder is queued, and the second is dropped without a scan of its own.
TEST(Update, DroppedFolderFirstDirectoryWins) {
  testing_support::TempDir dir;
  const auto file = dir.write("a.txt", "x");
  const auto first = dir.mkdir("one");
  const auto second = dir.mkdir("two");
  auto state = new_state();
  open_dropped_folder(*state, {std::nullopt, file, first, second});
  ASSERT_EQ(state->pending_actions.size(), 1u);
  EXPECT_EQ(std::get<UiAction::StartScan>(state->pending_actions[0].payload).folder, first);
  auto files_only = new_state();
  // A path that does not exist is no directory, so nothing is queued for it.
  open_dropped_folder(*files_only, {file, dir.path() / "missing"});
  EXPECT_TRUE(files_only->pending_actions.empty());
}

// Background work comes first: a scan, a task or the secret scan gives the 50 ms pace even with 3
// actions queued or the focus waiting. Without such work, queued actions or a pending focus ask
// for a frame at once, and an idle window sleeps until input.
TEST(Update, RepaintDecisions) {
  struct Case {
    bool scanning, busy, secret_scan, focus;
    std::size_t queued;
    Repaint expected;
  };
  const std::vector<Case> cases = {
      {false, false, false, false, 0, Repaint::WaitForInput},
      {false, false, false, false, 2, Repaint::Immediate},
      {false, false, false, true, 0, Repaint::Immediate},
      {true, false, false, false, 3, Repaint::After50ms},
      {false, true, false, true, 0, Repaint::After50ms},
      {false, false, true, false, 0, Repaint::After50ms},
  };
  for (const Case& test : cases) {
    auto state = new_state();
    state->scanning = test.scanning;
    state->busy = test.busy;
    state->secret_scan_running = test.secret_scan;
    state->focus_search = test.focus;
    EXPECT_EQ(repaint_decision(*state, test.queued), test.expected);
  }
}

// One frame holds a key press and a queued action, so a single `update` has to show both effects,
// one drawing and one repaint request.
TEST(Update, OrderDrawThenActionsThenRepaint) {
  auto state = new_state();
  ScriptedToolkit toolkit;
  toolkit.pressed = {{ShortcutKey::F9, false, false, false}};
  state->pending_actions.push_back(UiAction{UiAction::FocusSearchBox{}});
  update(*state, toolkit);
  EXPECT_EQ(toolkit.calls, std::vector<std::string>{"draw"});
  EXPECT_TRUE(state->pending_actions.empty());
  EXPECT_TRUE(state->focus_search) << "the action ran after drawing";
  EXPECT_FALSE(state->show_preview_panel);
  EXPECT_EQ(toolkit.repaint, Repaint::Immediate);
  // The scripted drawing does not use up the focus request, so it is cleared by hand; left set, it
  // would ask for another frame at once.
  state->focus_search = false;
  update(*state, toolkit);
  EXPECT_EQ(toolkit.repaint, Repaint::WaitForInput) << "an idle window waits for input";
}

// The times are passed in, so no waiting is needed. A granted save restarts the count: after the
// one at 40 s, 50 s is only 10 s later and is refused, while 71 s is 31 s later and is due.
// Exactly 30 s is not enough.
TEST(SaveClock, TwoFramesTenSecondsApartFortySecondsAfterSaveGiveOneSave) {
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  SaveClock clock(start);
  EXPECT_FALSE(clock.take_due(start + std::chrono::seconds(30))) << "more than 30 s is needed";
  EXPECT_TRUE(clock.take_due(start + std::chrono::seconds(40)));
  EXPECT_FALSE(clock.take_due(start + std::chrono::seconds(50)));
  EXPECT_TRUE(clock.take_due(start + std::chrono::seconds(71)));
}

TEST(Creation, OrderOfTheToolkitSteps) {
  // Hooks that write each step into one shared list. The two pointers are borrowed from the test
  // and must be set before the state is created.
  struct Hooks : CreationHooks {
    std::vector<std::string>* lines;
    LogLines* log;
    void apply_appearance(const records::AppConfig& config) override {
      lines->push_back("appearance " + config.theme);
      // Copies what has been logged up to this moment, which places the log line among the hook
      // calls: it must already be there when the appearance is applied.
      for (const auto& line : log->lines())
        lines->push_back(line);
    }
    std::shared_ptr<ToolkitTexture> load_logo() override {
      lines->push_back("logo");
      // No logo is an accepted answer; the creation still runs to its last log line.
      return nullptr;
    }
  };
  LogLines log;
  std::vector<std::string> order;
  Hooks hooks;
  hooks.lines = &order;
  hooks.log = &log;
  AppInputs inputs;
  records::AppConfig config;
  config.theme = "dark";
  inputs.config = config;
  inputs.launch_folder = "/srv/launch";
  auto state = create_app_state(std::move(inputs), &hooks);
  // Exactly three: the appearance, the one line logged before it and the logo. A second early log
  // line or a repeated hook would change the count.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "appearance dark");
  EXPECT_EQ(order[1], "info|zarovadav2|Creating App instance...");
  EXPECT_EQ(order[2], "logo");
  EXPECT_EQ(log.lines().back(), "info|zarovadav2|App instance created, starting UI loop.");
  EXPECT_EQ(state->status_text, "Ready. Select a directory to open (File > Open Directory).");
  EXPECT_EQ(state->status_kind, StatusKind::Info);
  // The launch folder is still waiting in the queue, so no scan has begun before the first frame.
  ASSERT_EQ(state->pending_actions.size(), 1u);
  EXPECT_EQ(debug_text(state->pending_actions[0]), "StartScan(\"/srv/launch\")");
  EXPECT_TRUE(state->show_preview_panel);
  EXPECT_TRUE(state->output_word_wrap);
  EXPECT_FALSE(state->show_about || state->show_options_window || state->show_preferences);
}

}  // namespace
}  // namespace zarovadav2::app
