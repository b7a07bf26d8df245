/*
 * Gives `show_preview_panel` a body that draws nothing and changes nothing.
 */
#include "ui/bodies.hpp"

namespace zarovadav2::ui {

void show_preview_panel(app::AppState&) {}

}  // namespace zarovadav2::ui
