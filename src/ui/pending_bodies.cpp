#include "ui/bodies.hpp"

namespace zarovadav2::ui {

void MenuBar(app::AppState&) {}
void show_preview_panel(app::AppState&) {}
void PreferencesBody(app::AppState&) {}
void ShortcutsBody(app::AppState&) {}

}  // namespace zarovadav2::ui
