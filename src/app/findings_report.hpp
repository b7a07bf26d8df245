#pragma once

// The secret findings of a generation as the application state keeps them: storing them, opening
// the findings window and writing the findings report file. Window thread.

#include <filesystem>
#include <optional>
#include <vector>

#include "app/state.hpp"

namespace zarovadav2::app {

// The application state's form of the findings report writer: the settings'
// `write_secret_findings_file`, the stored findings and the open folder, handed to
// `secrets::write_secret_findings_report`. Returns the written path; changes nothing in the state.
// Window thread.
std::optional<std::filesystem::path> write_secret_findings_report(const AppState& state);

// Stores a generation's findings (from a finished job or one made on the window thread): the
// findings window opens when there are any and the settings ask for it, and the report file is
// written anew. Window thread.
void store_findings(AppState& state, std::vector<SecretFindingRow> findings);

}  // namespace zarovadav2::app
