#pragma once

// The main window's menu bar: "File", "Edit", "View", "Help". Entries queue a UiAction, set a
// window flag or flip a view flag; three call a platform service at once (the folder picker, the
// opener for the documentation page, the window-close request). Rebuilt from the state each
// frame; the open menu is the toolkit's. Window thread only; the picker and message boxes block
// it. Log records carry the module name `ui::menu_bar`:
//   "Failed to open documentation URL '{}': {}" (error), status "Error opening URL: {}", box
//   "Open URL Error" with "Could not open the documentation URL:\n{}";
//   "Failed to save config after clearing recent projects: {}" (error), status
//   "Error saving config: {}".

#include <string_view>

#include "app/state.hpp"

namespace zarovadav2::ui {

inline constexpr std::string_view kDocumentationUrl = "https://github.com/parcelon/parcelon-fast";

void FileMenu(app::AppState& app);
void EditMenu(app::AppState& app);
void ViewMenu(app::AppState& app);
void HelpMenu(app::AppState& app);
// The "Recent Projects" entry (disabled while the list is empty) and its submenu.
void RecentProjectsMenu(app::AppState& app);
void RecentProjectItems(app::AppState& app);

}  // namespace zarovadav2::ui
