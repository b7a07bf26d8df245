#pragma once

// The bottom panel's row: the status message in the colour of its kind, then the status figures
// laid out from the right edge leftwards. Drawn anew each frame from the application state; the
// only request it makes is UiAction::CancelScan from the "Cancel Scan" button. Window thread only.

#include <string>
#include <string_view>

#include "app/state.hpp"

namespace zarovadav2::ui {

// The message, its hover text (the same text), then StatusBar in the rest of the row. When the
// two do not fit in one row, the message wraps across the panel's width and the figures go on a
// row of their own below it. The figures' width is measured as they are drawn and used from the
// next frame on.
void StatusMessage(app::AppState& app);
// The bottom panel's content height for `app`'s message: `row_height` while the message and the
// figures share one row, else the wrapped message's height and a row for the figures.
float status_panel_height(const app::AppState& app, float row_height);
// The figures, right to left: activity and spinner, tokens, prompt length, files, size, folders.
// Returns the x (screen points) left of which the row is free.
float StatusBar(app::AppState& app);

// A figure's text as drawn: its leading emoji replaced by the icon glyph that stands for it (the
// toolkit's 16-bit glyphs cannot hold the emoji).
std::string status_display_text(std::string_view text);

}  // namespace zarovadav2::ui
