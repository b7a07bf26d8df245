#pragma once

// The bodies of the Add New Preset and Delete Preset windows (the frame draws the windows while
// their flags are set and empties the drafts while they are closed). Window thread only.

#include <string_view>

namespace zarovadav2::ui::dialogs {

// "Add" is enabled only when both drafts hold more than blanks.
bool preset_drafts_ready(std::string_view label, std::string_view text);

}  // namespace zarovadav2::ui::dialogs
