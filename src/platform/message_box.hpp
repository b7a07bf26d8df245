#pragma once

#include <string_view>

namespace zarovadav2::platform {

// A modal error box with one OK button (zenity, started by argv), returning when it closes.
// Nothing is shown, and nothing reported, when no dialog program can be started.
void show_error_box(std::string_view title, std::string_view text);

}  // namespace zarovadav2::platform
