/*
 * Saves which files of the open tree are selected to a JSON file, and applies such a file back to
 * the tree. Both actions take the same course: stop with a warning when no tree is open, ask for a
 * path, hand it to the selection module, then report through the status line. Failures also go to
 * the log and a message box. A load has two extra stages: a size check before the file is read,
 * and a refresh of the folder states and the token total afterwards.
 */
#include "app/selection_actions.hpp"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app/helpers.hpp"
#include "app/message_boxes.hpp"
#include "platform/message_box.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"
#include "tree/selection.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

constexpr platform::FileFilter kJsonFilter{"JSON Files", "json"};

// Text and kind are set together, so the bar cannot show a new message in the colour of the
// previous one.
void set_status(AppState& state, std::string text, StatusKind kind) {
  state.status_text = std::move(text);
  state.status_kind = kind;
}

// Both parts are required because the actions below dereference `root_folder` or `root_node`
// without testing them again.
bool tree_open(const AppState& state) {
  return state.root_folder.has_value() && state.root_node.has_value();
}

// A folder name from a path that may end in a separator ("/a/b/" names b).
std::filesystem::path last_component(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.filename();
  // For "/a/b/" `filename()` is empty and `parent_path()` is "/a/b", which yields "b". The path
  // "/" has no relative part, so the name stays empty and the caller must supply a fallback.
  if (name.empty() && folder.has_relative_path())
    name = folder.parent_path().filename();
  return name;
}

// The dialog's outcome: a path, or absent when cancelled or not shown (logged then).
std::optional<std::filesystem::path> dialog_path(
    support::Result<std::optional<std::filesystem::path>> chosen) {
  // For the callers a dialog that failed to open ends like a cancelled one; only the log tells the
  // two apart.
  if (!chosen.ok()) {
    kLog.warn("The file dialog could not be shown: {}", chosen.error().message());
    return std::nullopt;
  }
  return *chosen;
}

support::Result<tree::SelectionData> load_checked(AppState& state,
                                                  const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // `error` is tested first because a failed `file_size` returns the largest possible value, which
  // would be reported as an oversized file. A file whose size cannot be read goes on to
  // `load_selection`. The limit is inclusive: 268435456 bytes still pass, one more is refused.
  if (!error && size > kMaxSelectionFileBytes)
    return support::Error(tree::selection_file_open_error(
        file, fmt::format("the file holds {} bytes, more than the {} a selection file may hold",
                          size, kMaxSelectionFileBytes)));
  return tree::load_selection(state, file);
}

void apply_loaded(AppState& state, const std::filesystem::path& file,
                  const tree::SelectionData& data) {
  const std::string current = support::path_to_text_lossy(*state.root_folder);
  // The roots are compared as text, and a difference changes only the message: the refresh below
  // runs in both cases.
  if (data.root_path != current) {
    kLog.warn("Loaded selection for different root ('{}') than current ('{}').", data.root_path,
              current);
    set_status(state,
               fmt::format("Warning: Loaded selection for different root: {}", data.root_path),
               StatusKind::Warning);
    show_message_box(state, platform::MessageLevel::Warning, "Load Selection Warning",
                     fmt::format("The loaded selection file was created for a different "
                                 "directory:\n\n{}\n\nSelection has been applied based on "
                                 "matching relative paths.",
                                 data.root_path));
  } else {
    set_status(state, fmt::format("Selection loaded from {}", support::path_to_text_lossy(file)),
               StatusKind::Success);
  }
  // Folder states and the token total both depend on which files are checked, so a load is not
  // complete until both have been brought up to date.
  tree::update_dir_check_states(state.tree, *state.root_node);
  recount_selection_tokens(state);
}

}  // namespace

std::string default_selection_file_name(const std::filesystem::path& folder) {
  const std::string name = last_component(folder).native();
  // An empty name, "." and ".." say nothing about the project, and invalid UTF-8 cannot go into
  // the suggested text. So "/work/app/" gives "app_selection.json", while "/" gives
  // "codebase_selection.json".
  const bool usable = !name.empty() && name != "." && name != ".." && support::is_valid_utf8(name);
  return fmt::format("{}_selection.json", usable ? name : std::string("codebase"));
}

void save_selection_action(AppState& state) {
  if (!tree_open(state)) {
    set_status(state, "No directory open to save selection from.", StatusKind::Warning);
    kLog.warn("Save selection attempted with no directory open.");
    return;
  }
  const std::optional<std::filesystem::path> file = dialog_path(
      platform::save_file_dialog(kJsonFilter, default_selection_file_name(*state.root_folder),
                                 platform::MissingExtension::AddFilters));
  if (!file) {
    set_status(state, "Save selection cancelled.", StatusKind::Info);
    return;
  }
  support::Result<void> saved = tree::save_selection(state, *file);
  if (saved.ok()) {
    set_status(state, fmt::format("Selection saved to {}", support::path_to_text_lossy(*file)),
               StatusKind::Success);
    return;
  }
  const std::string& message = saved.error().message();
  kLog.error("Failed to save selection: {}", message);
  // The status is set before the box because the box blocks this thread until it is closed.
  set_status(state, fmt::format("Error saving selection: {}", message), StatusKind::Error);
  show_message_box(state, platform::MessageLevel::Error, "Save Selection Failed",
                   fmt::format("Could not save selection:\n{}", message));
}

void load_selection_action(AppState& state) {
  if (!tree_open(state)) {
    set_status(state, "No directory open to load selection into.", StatusKind::Warning);
    kLog.warn("Load selection attempted with no directory open.");
    return;
  }
  const std::optional<std::filesystem::path> file =
      dialog_path(platform::open_file_dialog(kJsonFilter));
  if (!file) {
    set_status(state, "Load selection cancelled.", StatusKind::Info);
    return;
  }
  support::Result<tree::SelectionData> loaded = load_checked(state, *file);
  // Only a successful load gets to the refresh; a failed one falls through to the error report.
  if (loaded.ok())
    return apply_loaded(state, *file, *loaded);
  const std::string& message = loaded.error().message();
  kLog.error("Failed to load selection: {}", message);
  set_status(state, fmt::format("Error loading selection: {}", message), StatusKind::Error);
  show_message_box(state, platform::MessageLevel::Error, "Load Selection Failed",
                   fmt::format("Could not load selection:\n{}", message));
}

}  // namespace zarovadav2::app
