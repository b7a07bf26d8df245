/*
 * Shows a native box and, only if that fails, puts its text into the log and the status line
 * instead.
 */
#include "app/message_boxes.hpp"

#include <string>

#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

// A line break becomes one space, but none at the start or after a space, so "a\n\nb" gives "a b".
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ')
        line += ' ';
      continue;
    }
    line += c;
  }
  return line;
}

}  // namespace

void show_message_box(AppState& state, platform::MessageLevel level, std::string_view title,
                      std::string_view text) {
  support::Result<void> shown = platform::show_message_box(level, title, text);
  if (shown.ok())
    return;
  kLog.warn("Could not show the message box '{}': {}", title, shown.error().message());
  const std::string line = one_line(text);
  if (level == platform::MessageLevel::Error)
    kLog.error("{}: {}", title, line);
  else
    kLog.warn("{}: {}", title, line);
  state.status_text = line;
}

}  // namespace zarovadav2::app
