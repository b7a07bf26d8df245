#pragma once

#include <filesystem>
#include <optional>

#include "app/state.hpp"

namespace zarovadav2::app {

// The application state's form of the findings report writer: the settings'
// `write_secret_findings_file`, the stored findings and the open folder, handed to
// `helpers::write_secret_findings_report`. Returns the written path; changes nothing in the state.
// Window thread.
std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state);

}  // namespace zarovadav2::app
