#pragma once

// The per-frame upkeep of the extra windows' state: the Generate Context Options draft and the
// preset windows' fields and visibility. Window thread.

#include "app/state.hpp"

namespace zarovadav2::app {

// Before the Generate Context Options window is drawn: the draft is made from the options in
// force when there is none, then pinned on every frame (Condensa, in process, no security check,
// no live mode), and a format other than Markdown or Xml becomes Xml. With the window closed the
// draft is dropped. Returns whether the window is shown.
bool prepare_options_draft(AppState& state);

// The extra windows' fields the frame resets while they are closed: the Add New Preset fields
// are emptied, and the Delete Preset choice is cleared when that window is not shown.
void reset_closed_preset_windows(AppState& state);

// The Delete Preset window is shown only while its flag is set and a preset exists.
bool delete_preset_shown(const AppState& state);

}  // namespace zarovadav2::app
