#include "ui/bodies.hpp"

namespace zarovadav2::ui {

void MenuBar(app::AppState&) {}
void LeftPanel(app::AppState&) {}
void show_preview_panel(app::AppState&) {}
void PreferencesBody(app::AppState&) {}
void ShortcutsBody(app::AppState&) {}
void AddPresetBody(app::AppState&) {}
void DeletePresetBody(app::AppState&) {}

}  // namespace zarovadav2::ui
