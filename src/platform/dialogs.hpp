#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/error.hpp"

namespace zarovadav2::platform {

// A modal error message box (zenity, error icon, one OK button) that blocks the calling thread
// until it is closed. The title and text are shown as plain text (no markup), so a file name
// cannot change how the box reads. Fails when no dialog program can be started.
Result<void> show_error_box(std::string_view title, std::string_view text);

// The native save-file dialog with one filter ("{filter_name}", "*.{extension}") and a proposed
// file name; no title, no start folder. Absent when cancelled or when no dialog can be started.
std::optional<std::filesystem::path> pick_save_file(std::string_view filter_name,
                                                    std::string_view extension,
                                                    std::string_view default_name);

}  // namespace zarovadav2::platform
