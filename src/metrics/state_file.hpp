#pragma once

// The metrics queue file: where it lives, and its reading, parsing and atomic writing.

#include <filesystem>
#include <optional>
#include <string_view>

#include "metrics/event.hpp"
#include "support/error.hpp"

namespace zarovadav2::metrics {

inline constexpr std::string_view kMetricsStateFileName = "metrics-state.json";

// Where the queue file lives: in the settings folder when it is known, else in
// `$XDG_STATE_HOME/zarovadav2` (an absolute, non-empty value only), else ".zarovadav2" relative
// to the working folder.
std::filesystem::path resolve_metrics_state_path(
    const support::Result<std::filesystem::path>& settings_folder, const char* xdg_state_home);

// The same, from the process's settings folder and environment.
std::filesystem::path metrics_state_path();

// Parses the queue file's content. nullopt for anything that breaks its rules: not one JSON
// value, a repeated key in the state or an event, a missing required key, a wrong type, an array
// form of the wrong length. `local_time` is not looked at.
std::optional<MetricsState> parse_metrics_state(std::string_view text);

// Reads and parses the queue file; nullopt when it is absent, unreadable or invalid.
std::optional<MetricsState> load_metrics_state(const std::filesystem::path& path);

// Writes the queue file (parent folders made) through a uniquely named temporary file in the same
// folder, renamed over the old file only once complete, so that two processes or a crash never
// leave a mixed or cut file. The folder is opened once for the write (a symbolic link at the folder
// itself is followed: it is the user's own) and every step stays inside it. Callers
// sharing a client hold its state mutex.
support::Result<void> persist_metrics_state(const std::filesystem::path& path,
                                            const MetricsState& state);

}  // namespace zarovadav2::metrics
