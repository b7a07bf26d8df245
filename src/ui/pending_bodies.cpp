#include "ui/bodies.hpp"

namespace zarovadav2::ui {

void show_preview_panel(app::AppState&) {}
void OptionsBody(app::AppState&) {}
void GeneratedOutputPanel(app::AppState&) {}
void SecretFindingsWindow(app::AppState&) {}

}  // namespace zarovadav2::ui
