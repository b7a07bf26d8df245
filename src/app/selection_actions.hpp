#pragma once

// Save Selection and Load Selection: a native file dialog (one filter "JSON Files", *.json), the
// file work of the selection module, then the status line and, on failure or for a selection of
// another folder, a message box. Neither is refused while a scan or task runs. Window thread
// only; the dialogs and boxes block it. Log target `zarovadav2::app::actions`.
//
// Statuses: "No directory open to save selection from." / "No directory open to load selection
// into." (Warning), "Save selection cancelled." / "Load selection cancelled." (Info),
// "Selection saved to {}" / "Selection loaded from {}" (Success), "Warning: Loaded selection for
// different root: {}" (Warning, box "Load Selection Warning"), "Error saving selection: {}" /
// "Error loading selection: {}" (Error, boxes "Save Selection Failed" / "Load Selection Failed").
//
// A load only matches the file's keys against the nodes of the open tree: no key is ever joined
// to a folder or opened, so a key like "../x" or "/etc/passwd" simply matches nothing.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/state.hpp"

namespace zarovadav2::app {

// A selection file larger than this is refused before it is read.
inline constexpr std::uintmax_t kMaxSelectionFileBytes = 256u * 1024 * 1024;

// "{name}_selection.json" with the open folder's last component, "codebase" when it has none or
// it is not valid text.
std::string default_selection_file_name(const std::filesystem::path& folder);

void save_selection_action(AppState& state);
void load_selection_action(AppState& state);

}  // namespace zarovadav2::app
