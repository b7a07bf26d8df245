#include "ui/bodies.hpp"

namespace zarovadav2::ui {

void LeftPanel(app::AppState&) {}
void show_preview_panel(app::AppState&) {}
void OptionsBody(app::AppState&) {}
void GeneratedOutputPanel(app::AppState&) {}
void SecretFindingsWindow(app::AppState&) {}
void AddPresetBody(app::AppState&) {}
void DeletePresetBody(app::AppState&) {}

}  // namespace zarovadav2::ui
