#pragma once

// The bottom panel's row: the status message in the colour of its kind, then the status figures
// laid out from the right edge leftwards. Drawn anew each frame from the application state; the
// only request it makes is UiAction::CancelScan from the "Cancel Scan" button. Window thread only.

#include <string>
#include <string_view>

#include "app/state.hpp"

namespace zarovadav2::ui {

// The message, its hover text (the same text), then StatusBar in the rest of the row; the message
// is cut where the figures begin.
void StatusMessage(app::AppState& app);
// The figures, right to left: activity and spinner, tokens, prompt length, files, size, folders.
// Returns the x (screen points) left of which the row is free.
float StatusBar(app::AppState& app);

// A figure's text as drawn: its leading emoji replaced by the icon glyph that stands for it (the
// toolkit's 16-bit glyphs cannot hold the emoji).
std::string status_display_text(std::string_view text);

}  // namespace zarovadav2::ui
