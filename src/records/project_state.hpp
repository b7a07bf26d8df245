#pragma once

// The per-project state in `<folder>/.prcl/project_state.json`: the selected files, the prompt and
// the options of the last generation.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/report_options.hpp"
#include "records/version.hpp"
#include "support/error.hpp"

namespace zarovadav2::records {

struct ProjectState {
  std::string app_version;
  std::string saved_at;                     // local RFC 3339 time, kept as text
  std::string root_path;                    // the folder as text (lossy)
  std::vector<std::string> selected_files;  // folder-relative, forward slashes
  std::string prompt_text;
  ReportOptions report_options;

  bool operator==(const ProjectState&) const = default;
};

// A state saved now: version `kAppVersion`, the current local time, the folder's text; the other
// arguments are taken as they are.
ProjectState new_project_state(const std::filesystem::path& root,
                               std::vector<std::string> selected_files, std::string prompt_text,
                               ReportOptions report_options);

// The file's bytes: six keys, two-space indent, no line feed after the closing brace.
// Error: "Failed to serialize project state" when a text is not UTF-8.
support::Result<std::string> serialize_project_state(const ProjectState& state);

// Reads a state text: the object form (all six keys required) or an array of the six values.
support::Result<ProjectState> parse_project_state(std::string_view text);

// Writes the file (through a temporary file in `.prcl`) and returns its path. A state whose file
// would be larger than the reader takes (`support::kStoredRecordCap`) is not written: the old file
// stays, and the error is "Failed to write {file}" over "Project state of {size} bytes is larger
// than the 64 MiB (67108864 bytes) that can be read back".
// Errors: "Failed to create {folder}", "Failed to serialize project state", "Failed to write
// {file}", each over its cause.
support::Result<std::filesystem::path> save_project_state(const std::filesystem::path& root,
                                                          const ProjectState& state);

// `save_project_state` in two steps, for a caller that makes the file's bytes while it waits for
// something else and writes them only once that has gone well. Errors: the serialization's and
// the size's above.
support::Result<std::string> project_state_file_bytes(const std::filesystem::path& root,
                                                      const ProjectState& state);
// Writes bytes made by `project_state_file_bytes`. Errors: "Failed to create {folder}", "Failed
// to write {file}", each over its cause.
support::Result<std::filesystem::path> save_project_state_file(const std::filesystem::path& root,
                                                               std::string_view bytes);

// The saved state with `selected_files` sorted and unique; nothing when there is no file.
// Errors: "Failed to read {file}", "Failed to parse {file}", each over its cause.
// The folder's saved project state: `<root>/.prcl/project_state.json`.
std::filesystem::path project_state_path(const std::filesystem::path& root);

support::Result<std::optional<ProjectState>> load_project_state(const std::filesystem::path& root);

// The options of a restored state, which may have come with a clone of the folder, never switch
// off the secret redaction the settings ask for: with `settings_redact` set, a restored
// `redact_secrets` of false is turned back on, with the warning "Keeping secret redaction on:
// {file} switches it off, and a folder's saved state cannot override the settings (switch it off
// there, or pass --no-redact-secrets)".
void keep_settings_redaction(ReportOptions& restored, bool settings_redact,
                             const std::filesystem::path& root);

}  // namespace zarovadav2::records
