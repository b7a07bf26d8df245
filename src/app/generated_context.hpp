#pragma once

// Storing a generated context block in the application state: its text, the file it was written
// to, its token count and the output window. Window thread.

#include <filesystem>
#include <optional>
#include <string>

#include "app/state.hpp"

namespace zarovadav2::app {

// The one place a generated block is stored: counts its tokens for the model of the options in
// force (`report_options.model`, not the job's), keeps the text, the path it was written to and
// the selection's estimate at this moment, and opens the output window. Window thread.
void set_generated_context(AppState& state, std::string text,
                           std::optional<std::filesystem::path> path);

// The same with a count made beforehand for `counted_model`: used as it is when that is still
// the model in force, so a large block is not counted twice on the window thread.
void set_generated_context(AppState& state, std::string text,
                           std::optional<std::filesystem::path> path, std::uint64_t counted_tokens,
                           records::TokenizerModel counted_model);

}  // namespace zarovadav2::app
