#pragma once

#include <filesystem>

#include "app/state.hpp"

namespace zarovadav2::app::actions {

// Opens `folder`: refused while a scan or job runs; otherwise the report options are kept for
// the same folder or taken from its saved state (or the settings), the folder joins the recent
// projects and the settings are saved, the per-folder state is cleared, and the scan thread
// starts with a new channel and cancel flag.
void start_scan(AppState& state, const std::filesystem::path& folder);

// Asks the running scan to stop; it then ends with its cancelled status and Finished.
void cancel_scan(AppState& state);

}  // namespace zarovadav2::app::actions
