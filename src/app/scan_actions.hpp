#pragma once

// Opening a folder and cancelling its scan: the scan thread started for a folder, and the request
// that it stop. Window thread only.

#include <filesystem>

#include "app/state.hpp"
#include "scan/condensa_scan.hpp"

namespace zarovadav2::app::actions {

// Opens `folder`: refused while a scan or job runs; otherwise the report options are kept for
// the same folder or taken from its saved state (or the settings), the folder joins the recent
// projects and the settings are saved, the per-folder state is cleared, and the scan thread
// starts with a new channel and cancel flag.
void start_scan(AppState& state, const std::filesystem::path& folder);

// The last step of `start_scan`: starts the scan thread for `folder` with the current report
// options and keeps it as the running task. `cancelled` sets the flag before the thread starts.
void launch_scan_thread(AppState& state, const std::filesystem::path& folder,
                        scan::ScanSender sender, bool cancelled);

// Asks the running scan to stop; it then ends with its cancelled status and Finished.
void cancel_scan(AppState& state);

}  // namespace zarovadav2::app::actions
