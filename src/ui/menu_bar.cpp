/*
 * Draws the main window's menu bar and turns clicks into work for the rest of the program. MenuBar
 * opens the bar and calls one function per top-level menu; FileMenu nests the recent projects
 * submenu. Most entries queue a UiAction on the app state, while the ones that open a window set a
 * show flag there. Opening the documentation, picking a folder and clearing the recent list run
 * inside the frame that draws the menu. Entries are greyed from the state as it stands in that
 * frame, so nothing is kept here between frames.
 */
#include "ui/menu_bar.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/actions.hpp"
#include "app/message_boxes.hpp"
#include "app/recent_project_label.hpp"
#include "app/shortcut_text.hpp"
#include "platform/opener.hpp"
#include "records/config.hpp"
#include "support/log.hpp"
#include "support/paths.hpp"
#include "ui/bodies.hpp"
#include "ui/imgui_toolkit.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/menus.hpp"

namespace zarovadav2::ui {
namespace {

constexpr support::log::Logger kLog("ui::menu_bar");

using app::KeyPattern;
using app::ShortcutKey;
using app::UiAction;

// The result is label text only: a pattern changed here alters what the menu shows, not which keys
// do the work.
std::string with_shortcut(std::string_view text, const KeyPattern& keys) {
  return fmt::format("{} ({})", text, app::shortcut_text(keys));
}

constexpr KeyPattern ctrl(ShortcutKey key) {
  return {key, true, false, false};
}

void queue(app::AppState& app, UiAction action) {
  app::push_action(app, std::move(action));
}

// An entry that queues `action` when clicked.
void action_item(app::AppState& app, const std::string& text, bool enabled, UiAction action) {
  if (widgets::menu_item(text, enabled))
    queue(app, std::move(action));
}

void open_documentation(app::AppState& app) {
  support::Result<void> opened = platform::open_with_default_application(kDocumentationUrl);
  if (opened.ok())
    return;
  // The reference points into `opened`, which must outlive the log line, the status text and the
  // message box that use it.
  const std::string& message = opened.error().message();
  kLog.error("Failed to open documentation URL '{}': {}", kDocumentationUrl, message);
  app.status_text = fmt::format("Error opening URL: {}", message);
  app::show_message_box(app, platform::MessageLevel::Error, "Open URL Error",
                        fmt::format("Could not open the documentation URL:\n{}", message));
}

}  // namespace

// Each end call belongs to a begin that returned true, so a closed menu skips both its entries and
// its end_menu.
void MenuBar(app::AppState& app) {
  if (!widgets::begin_menu_bar("##menu_bar"))
    return;
  if (widgets::begin_menu("File")) {
    FileMenu(app);
    widgets::end_menu();
  }
  if (widgets::begin_menu("Edit")) {
    EditMenu(app);
    widgets::end_menu();
  }
  if (widgets::begin_menu("View")) {
    ViewMenu(app);
    widgets::end_menu();
  }
  if (widgets::begin_menu("Help")) {
    HelpMenu(app);
    widgets::end_menu();
  }
  widgets::end_menu_bar();
}

void FileMenu(app::AppState& app) {
  // Saving and loading a selection need only a chosen folder, whereas the Edit and View entries
  // test `root_node`: with a folder set but no tree yet, Save Selection is enabled and Select All
  // is not.
  const bool folder = app.root_folder.has_value();
  if (widgets::menu_item(with_shortcut("Open Directory...", ctrl(ShortcutKey::O)))) {
    widgets::close_menu();
    // An empty result, as when no folder was picked, queues nothing and leaves the current project
    // as it is.
    if (std::optional<std::filesystem::path> picked = pick_folder_in_frame())
      queue(app, UiAction{UiAction::StartScan{std::move(*picked)}});
  }
  RecentProjectsMenu(app);
  widgets::separator();
  action_item(app, with_shortcut("Save Selection...", ctrl(ShortcutKey::S)), folder,
              UiAction{UiAction::SaveSelection{}});
  action_item(app, with_shortcut("Load Selection...", ctrl(ShortcutKey::L)), folder,
              UiAction{UiAction::LoadSelection{}});
  widgets::separator();
  // Opens the options window instead of queuing GenerateReport as the left panel's Generate button
  // does. A running scan or other busy work disables it.
  if (widgets::menu_item(with_shortcut("Generate Context Block...", ctrl(ShortcutKey::G)),
                         folder && !app.scanning && !app.busy))
    app.show_options_window = true;
  widgets::separator();
  action_item(app, "Install Right-Click Menu", true, UiAction{UiAction::InstallContextMenu{}});
  action_item(app, "Remove Right-Click Menu", true, UiAction{UiAction::RemoveContextMenu{}});
  widgets::separator();
  if (widgets::menu_item(fmt::format("Exit ({})", app::quit_shortcut_text())))
    request_close_in_frame();
}

void EditMenu(app::AppState& app) {
  const bool tree = app.root_node.has_value();
  action_item(app, with_shortcut("Select All", ctrl(ShortcutKey::A)), tree,
              UiAction{UiAction::SelectAllNodes{}});
  action_item(app, with_shortcut("Deselect All", {ShortcutKey::A, true, true, false}), tree,
              UiAction{UiAction::DeselectAllNodes{}});
  // The click is held in a local so that the hover text directly follows the entry it describes.
  const bool auto_add = widgets::menu_item("Auto add", tree);
  widgets::hover_text("Select source and high-value project files using Parcelon defaults");
  if (auto_add)
    queue(app, UiAction{UiAction::AutoAddSmartSelection{}});
  widgets::separator();
  action_item(app, with_shortcut("Find...", ctrl(ShortcutKey::F)), tree,
              UiAction{UiAction::FocusSearchBox{}});
  widgets::separator();
  if (widgets::menu_item(with_shortcut("Preferences...", ctrl(ShortcutKey::Comma))))
    app.show_preferences = true;
}

void ViewMenu(app::AppState& app) {
  const bool tree = app.root_node.has_value();
  action_item(app, with_shortcut("Expand All", ctrl(ShortcutKey::OpenBracket)), tree,
              UiAction{UiAction::ExpandAllNodes{}});
  action_item(app, with_shortcut("Collapse All", ctrl(ShortcutKey::CloseBracket)), tree,
              UiAction{UiAction::CollapseAllNodes{}});
  widgets::separator();
  // No action is queued for these two: the flag itself goes to the widget, and no result is read
  // back.
  widgets::menu_check_item(
      with_shortcut("Show Preview Panel", {ShortcutKey::F9, false, false, false}),
      app.show_preview_panel);
  widgets::menu_check_item("Show Generated Context Output", app.show_output_window);
}

void HelpMenu(app::AppState& app) {
  if (widgets::menu_item("Documentation / Source Code")) {
    widgets::close_menu();
    open_documentation(app);
  }
  if (widgets::menu_item("Keyboard Shortcuts"))
    app.show_shortcuts = true;
  widgets::separator();
  if (widgets::menu_item("About"))
    app.show_about = true;
}

void RecentProjectsMenu(app::AppState& app) {
  const bool open = widgets::begin_menu("Recent Projects", !app.config.recent_projects.empty());
  // Stands before the early return, so the hint is also requested while the submenu is closed.
  widgets::hover_text("Open a recently used directory");
  if (!open)
    return;
  RecentProjectItems(app);
  widgets::end_menu();
}

// Checks for an empty list itself, since the same test in RecentProjectsMenu only sets whether the
// submenu is enabled.
void RecentProjectItems(app::AppState& app) {
  if (app.config.recent_projects.empty()) {
    widgets::label("(No recent projects)");
    return;
  }
  // Drawn from a copy: Clear empties the stored list within this frame.
  const std::vector<std::filesystem::path> projects = app.config.recent_projects;
  // Holds its own copy of the path, queued once all entries are drawn.
  std::optional<std::filesystem::path> chosen;
  // Stops at whichever limit comes first; projects past `kRecentProjectsShown` stay stored but are
  // not listed.
  for (std::size_t i = 0; i < projects.size() && i < app::kRecentProjectsShown; ++i) {
    // The path makes the id, so two folders of one name stay two entries.
    const std::string id =
        app::recent_project_label(i, projects[i]) + "##recent" + std::to_string(i);
    const bool clicked = widgets::menu_item(id);
    widgets::hover_text(support::path_to_text_lossy(projects[i]));
    if (clicked) {
      widgets::close_menu();
      chosen = projects[i];
    }
  }
  widgets::separator();
  if (widgets::menu_item("Clear Recent Projects")) {
    records::clear_recent_projects(app.config);
    // The list in memory is emptied before the save, so a failed save does not bring the entries
    // back: the error goes to the log and the status text, and the menu closes either way.
    support::Result<void> saved = records::save_config(app.config);
    if (!saved.ok()) {
      const std::string& message = saved.error().message();
      kLog.error("Failed to save config after clearing recent projects: {}", message);
      app.status_text = fmt::format("Error saving config: {}", message);
    }
    widgets::close_menu();
  }
  if (chosen)
    queue(app, UiAction{UiAction::StartScan{std::move(*chosen)}});
}

}  // namespace zarovadav2::ui
