#pragma once

// The window's own memory between launches, kept in the settings folder: `window-state.json`
// (position, inner size, left panel width) and ImGui's `imgui.ini` (the free windows' places).
// Both are written whole through a temporary file at the runner's saves; a missing or broken
// file gives the defaults.

#include <filesystem>
#include <optional>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::ui {

struct WindowState {
  std::optional<int> x;
  std::optional<int> y;
  int width = 1200;
  int height = 800;
  // In points of UI size 100 %, so the panel keeps its share of the window when the UI size
  // changes.
  std::optional<float> left_panel_width;
};

// The file's text (pretty JSON) and back; parsing ignores unknown keys and takes the defaults
// for missing or mistyped ones.
std::string serialize_window_state(const WindowState& state);
WindowState parse_window_state(std::string_view text);

std::filesystem::path window_state_path(const std::filesystem::path& settings_folder);
std::filesystem::path imgui_ini_path(const std::filesystem::path& settings_folder);

// The defaults when the file is missing, broken or not a bounded regular file (a FIFO or a device
// in its place neither hangs the start nor floods it).
WindowState load_window_state(const std::filesystem::path& settings_folder);
// Writes the file inside the settings folder, opened once (`support::create_folder_for_writing`:
// a symbolic link there is refused with "Failed to create {folder}").
support::Result<void> save_window_state(const std::filesystem::path& settings_folder,
                                        const WindowState& state);

}  // namespace zarovadav2::ui
