#pragma once

// The bodies the main window frame hosts, each drawn by its own part of the window.

#include "app/state.hpp"

namespace zarovadav2::ui {

void MenuBar(app::AppState& app);
void LeftPanel(app::AppState& app);
// The preview panel of the central area (preview_panel.hpp).
void show_preview_panel(app::AppState& app);

}  // namespace zarovadav2::ui

// The extra windows' bodies, in ui/dialogs/.
namespace zarovadav2::ui::dialogs {

// The body of "Preferences"; clears `show_preferences` (and the draft) when it closes itself.
void PreferencesBody(app::AppState& app);
// The body of "Generate Context Options" over the pinned draft.
void OptionsBody(app::AppState& app);
void GeneratedOutputPanel(app::AppState& app);
void SecretFindingsWindow(app::AppState& app);
void ShortcutsBody(app::AppState& app);
void AddPresetBody(app::AppState& app);
void DeletePresetBody(app::AppState& app);

}  // namespace zarovadav2::ui::dialogs
