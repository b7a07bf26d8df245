/*
 * Runs one frame of the window: it takes in dropped folders and waiting results, handles
 * shortcuts, draws, carries out the queued actions and decides when to repaint. Shortcuts and
 * drops mostly queue a UiAction instead of acting at once, so the work is done after drawing. Live
 * mode is checked last: it hashes its inputs and queues a preview refresh once they have stayed
 * unchanged for the debounce time.
 */
#include "app/update.hpp"

#include <string>
#include <system_error>

#include "app/actions.hpp"
#include "app/message_handling.hpp"
#include "app/preview_loading.hpp"
#include "app/task_messages.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

constexpr KeyPattern ctrl(ShortcutKey key) {
  return {key, true, false, false};
}

bool folder_open(const AppState& state) {
  return state.root_folder.has_value();
}
bool tree_has_root(const AppState& state) {
  return state.root_node.has_value();
}

// When the picker returns no folder nothing is queued, yet the shortcut still counts as handled.
void open_picked_folder(AppState& state, FrameToolkit& toolkit) {
  if (std::optional<std::filesystem::path> folder = toolkit.pick_folder())
    push_action(state, UiAction{UiAction::StartScan{std::move(*folder)}});
}

// Queues `action` when `condition` holds; the row's outcome either way.
bool queue_if(bool condition, AppState& state, UiAction action) {
  if (condition)
    push_action(state, std::move(action));
  return condition;
}

// Row `index` of the table: its condition, and its effect when the condition holds.
bool run_shortcut(std::size_t index, AppState& state, FrameToolkit& toolkit) {
  // The case numbers are positions in kShortcutRows, so inserting or moving a row there means
  // renumbering here. False means that the row's condition did not hold.
  switch (index) {
    case 0:
      open_picked_folder(state, toolkit);
      return true;
    case 1:
      return queue_if(folder_open(state), state, UiAction{UiAction::SaveSelection{}});
    case 2:
      return queue_if(folder_open(state), state, UiAction{UiAction::LoadSelection{}});
    case 3:
      // The options window is opened directly rather than through the queue, so the scan and busy
      // checks are made here.
      if (!folder_open(state) || state.scanning || state.busy)
        return false;
      state.show_options_window = true;
      return true;
    case 4:
      return queue_if(tree_has_root(state), state, UiAction{UiAction::DeselectAllNodes{}});
    case 5:
      return queue_if(tree_has_root(state), state, UiAction{UiAction::SelectAllNodes{}});
    case 6:
      return queue_if(tree_has_root(state), state, UiAction{UiAction::FocusSearchBox{}});
    case 7:
      return queue_if(tree_has_root(state), state, UiAction{UiAction::ExpandAllNodes{}});
    case 8:
      return queue_if(tree_has_root(state), state, UiAction{UiAction::CollapseAllNodes{}});
    case 9:
      state.show_preview_panel = !state.show_preview_panel;
      return true;
    case 10:
      state.show_preferences = true;
      return true;
  }
  return false;
}

// FNV-1a over the live-mode inputs; stable within a run, which is all the check needs.
class InputHash {
 public:
  // The length goes in before the bytes so that boundaries count: "ab" then "c" hashes different
  // input from "a" then "bc".
  void add(std::string_view bytes) {
    add_length(bytes.size());
    for (unsigned char c : bytes)
      value_ = (value_ ^ c) * 0x100000001b3ull;
  }
  void add_length(std::size_t length) {
    for (int shift = 0; shift < 64; shift += 8)
      value_ = (value_ ^ ((length >> shift) & 0xff)) * 0x100000001b3ull;
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Dropping the hash as well as the deadline makes the next check with live mode on see changed
// inputs, and so start a fresh debounce.
void clear_live(AppState& state) {
  state.live_input_hash.reset();
  state.live_deadline.reset();
}

void check_live_mode(AppState& state) {
  if (!state.root_folder)
    return clear_live(state);
  // Options still being edited take precedence over the stored ones, so the preview follows the
  // draft.
  const records::ReportOptions& options =
      state.options_draft ? *state.options_draft : state.report_options;
  if (!options.live_mode || !state.root_node)
    return clear_live(state);
  InputHash hash;
  for (const std::filesystem::path& part : *state.root_folder)
    hash.add(part.native());
  const std::vector<std::string> selected = tree::collect_selected_paths(state);
  // The number of paths marks where the list ends, which keeps a last path apart from the prompt
  // text that follows.
  hash.add_length(selected.size());
  for (const std::string& path : selected)
    hash.add(path);
  hash.add(state.prompt_text);
  hash.add(debug_text(options));
  const Instant now = std::chrono::steady_clock::now();
  // An empty stored hash compares unequal to any value, so the first check also lands here. Each
  // change pushes the deadline back: with a debounce of 500 ms and edits seen at 0 and 300 ms, the
  // refresh is not due before 800 ms.
  if (state.live_input_hash != hash.value()) {
    state.live_input_hash = hash.value();
    state.live_deadline = now + state.live_debounce;
    return;
  }
  // The deadline is kept while a scan or job runs, so a refresh that falls due meanwhile is put
  // off, not lost. Clearing it when queueing keeps the same inputs from being refreshed again.
  if (state.live_deadline && now >= *state.live_deadline && !state.scanning && !state.busy) {
    state.live_deadline.reset();
    push_action(state, UiAction{UiAction::RefreshLivePreview{options}});
  }
}

}  // namespace

// Rows are tried from top to bottom, so the "deselect all" row, which needs one more modifier, is
// offered before "select all" on the same key. The position of a row selects its effect in
// run_shortcut.
const std::array<ShortcutRow, 11> kShortcutRows = {{
    {ctrl(ShortcutKey::O), "open folder"},
    {ctrl(ShortcutKey::S), "save selection"},
    {ctrl(ShortcutKey::L), "load selection"},
    {ctrl(ShortcutKey::G), "options window"},
    {{ShortcutKey::A, true, true, false}, "deselect all"},
    {ctrl(ShortcutKey::A), "select all"},
    {ctrl(ShortcutKey::F), "find"},
    {ctrl(ShortcutKey::OpenBracket), "expand all"},
    {ctrl(ShortcutKey::CloseBracket), "collapse all"},
    {{ShortcutKey::F9, false, false, false}, "toggle preview panel"},
    {ctrl(ShortcutKey::Comma), "preferences"},
}};

// Running work is tested first, so with a scan under way and two actions queued the answer is
// still After50ms.
Repaint repaint_decision(const AppState& state, std::size_t actions_queued) {
  if (state.scanning || state.busy || state.secret_scan_running)
    return Repaint::After50ms;
  if (actions_queued > 0 || state.focus_search)
    return Repaint::Immediate;
  return Repaint::WaitForInput;
}

void open_dropped_folder(AppState& state,
                         const std::vector<std::optional<std::filesystem::path>>& dropped) {
  // Only the first dropped path that is a directory starts a scan. Entries without a path are
  // passed over, and the error_code overload makes a failed lookup count as no directory instead
  // of throwing.
  for (const std::optional<std::filesystem::path>& path : dropped) {
    if (!path)
      continue;
    std::error_code error;
    if (std::filesystem::is_directory(*path, error)) {
      push_action(state, UiAction{UiAction::StartScan{*path}});
      return;
    }
  }
}

void handle_shortcuts(AppState& state, FrameToolkit& toolkit) {
  // Tested before the focus check, so the quit keys work while a text field is being edited; the
  // table's shortcuts do not.
  if (toolkit.consume_key(kQuitKeys)) {
    toolkit.request_close();
    return;
  }
  if (toolkit.widget_has_keyboard_focus())
    return;
  for (std::size_t index = 0; index < kShortcutRows.size(); ++index) {
    // The key is consumed before the row's condition is tested, so a shortcut that can't act now
    // still uses up its key press, and the loop goes on to the later rows.
    if (toolkit.consume_key(kShortcutRows[index].keys) && run_shortcut(index, state, toolkit))
      return;
  }
}

void drain_channels(AppState& state) {
  handle_scan_messages(state);
  handle_task_messages(state);
  take_preview_results(state);
}

void update(AppState& state, FrameToolkit& toolkit) {
  open_dropped_folder(state, toolkit.dropped_files());
  // Results are taken in before drawing, so this frame already shows them.
  drain_channels(state);
  handle_shortcuts(state, toolkit);
  toolkit.draw(state);
  // Counted before process_actions works on the queue, so the repaint decision knows that this
  // frame had actions whose effects have not been drawn yet.
  const std::size_t queued = state.pending_actions.size();
  process_actions(state);
  check_live_mode(state);
  toolkit.request_repaint(repaint_decision(state, queued));
}

}  // namespace zarovadav2::app
