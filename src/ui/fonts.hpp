#pragma once

// The font atlas of the window: the text styles at the UI scale and the merged icon fonts.

#include "ui/window_context.hpp"

namespace zarovadav2::ui {

// Builds the font atlas for the scale in `context` (text styles: Small 11, Body 14, Button 14,
// Heading 18 proportional, Monospace 13, each times the factor; Phosphor merged into the
// proportional fonts, Material Symbols Rounded last, at the lowest priority) and clears
// `fonts_stale`. Call between frames only; the renderer must upload the atlas again afterwards.
void build_fonts(WindowContext& context);

}  // namespace zarovadav2::ui
