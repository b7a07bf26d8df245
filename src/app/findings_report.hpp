#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state.hpp"

namespace zarovadav2::app {

// The findings summary: title, workspace, counts, the files in byte order with their counts and
// every finding under its file in stored order. Lines end with a line feed.
std::string secret_findings_report_text(const std::filesystem::path& folder,
                                        const std::vector<SecretFindingRow>& findings);

// Writes `<folder>/.prcl/secret_findings.md` when the settings' `write_secret_findings_file` is
// on, findings are stored and a folder is open; returns the written path. Changes nothing in the
// state. A failure logs "Failed to write secret findings report: {}" (target
// `zarovadav2::app::helpers`) and returns nothing. Window thread.
std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state);

}  // namespace zarovadav2::app
