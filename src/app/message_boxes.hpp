#pragma once

// A native message box with a fallback: when no box can be shown (zenity missing or killed), the
// box's text goes to the status line (line breaks as spaces) and to the log at the box's level,
// with the reason in a warning "Could not show the message box '{}': {}". Never fails, never
// throws. Window thread only; the box blocks it until closed. Log target
// `zarovadav2::app::actions`.

#include <string_view>

#include "app/state.hpp"
#include "platform/message_box.hpp"

namespace zarovadav2::app {

void show_message_box(AppState& state, platform::MessageLevel level, std::string_view title,
                      std::string_view text);

}  // namespace zarovadav2::app
