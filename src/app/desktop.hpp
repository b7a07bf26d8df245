#pragma once

// The desktop services the window's actions block on (message boxes, the save dialog, the
// clipboard) as an interface the tests can replace, and the system's implementation of it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "support/error.hpp"

namespace zarovadav2::app {

// The desktop services the window's actions block on: message boxes, the save dialog and the
// clipboard. Window thread only. Tests put their own in `AppState::desktop`.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // A modal error box with one OK button; returns once it is closed.
  virtual void show_error(std::string_view title, std::string_view text) = 0;
  // The save dialog; the path as the user chose it (no extension is added); absent when
  // cancelled.
  virtual std::optional<std::filesystem::path> save_file(std::string_view filter_name,
                                                         std::string_view extension,
                                                         std::string_view default_name) = 0;
  // Puts `text` on the system clipboard; the error says why it could not.
  virtual support::Result<void> copy_text(std::string_view text) = 0;
};

// The platform's dialogs and clipboard. A message box that cannot be shown (no dialog program)
// is logged as an error under `zarovadav2::app::actions`, so the status line and the log still
// carry the message.
std::shared_ptr<Desktop> system_desktop();

}  // namespace zarovadav2::app
