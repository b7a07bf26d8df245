#pragma once

// The per-user settings record and its file `config.json` in the settings folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/report_options.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace zarovadav2::records {

inline constexpr std::size_t kMaxRecentProjects = 10;

// Plain data with the factory values. The five enumeration-valued keys are kept as free text in
// their lower-case words; where options are built from them, unknown text takes a default.
struct AppConfig {
  std::string theme = "system";
  std::uint16_t ui_scale_percent = 110;
  std::uint16_t ui_contrast_percent = 100;
  bool analytics_enabled = true;
  std::uint64_t auto_expand_limit = 100;
  std::int64_t max_file_size_preview = 1048576;  // negative: no limit
  bool show_hidden_files = true;
  bool respect_gitignore = true;
  bool use_default_ignores = true;
  bool include_tests = true;
  bool include_docs = true;
  bool respect_wbtignore = true;
  std::string export_format = "xml";
  bool export_include_stats = true;
  bool export_include_contents = true;
  std::string context_backend = "condensa";
  std::string context_execution_mode = "internal";
  std::string context_model = "gpt5";
  std::string context_compression = "none";
  std::optional<std::uint32_t> context_max_tokens;
  bool context_security_check = false;
  bool context_redact_secrets = true;
  bool show_secret_findings_window = true;
  bool write_secret_findings_file = false;
  bool show_secret_indicators_in_tree = false;
  bool context_include_prompt_above = true;
  bool context_include_prompt_below = true;
  bool context_convert_json_to_toon = false;
  bool context_live_mode = false;
  bool context_auto_copy_to_clipboard = true;
  bool context_open_generated_output_window = true;
  std::vector<std::filesystem::path> recent_projects;  // most recent first
  std::optional<std::filesystem::path> external_scan_cli_path;

  bool operator==(const AppConfig&) const = default;
};

// Reads a settings text: the object form (any keys, every one optional) or the array form (values
// in key order, a shorter array leaving the rest at factory values). `source` sets how positions
// in messages count (the settings file is read as a stream).
support::Result<AppConfig> parse_app_config(
    std::string_view text, support::json::Source source = support::json::Source::Text);

// The file's bytes: 33 keys in order, two-space indent, no line feed after the closing brace.
// Error: "path contains invalid UTF-8 characters" for a path that is not UTF-8.
support::Result<std::string> serialize_app_config(const AppConfig& config);

// Opens `folder` as the most recent project: canonical form first (the path as given when that
// fails and it is absolute), no repeats, at most 10 entries. A folder whose path is not UTF-8 is
// left out, since the settings file could not hold it.
void add_recent_project(AppConfig& config, const std::filesystem::path& folder);
void clear_recent_projects(AppConfig& config);

// The settings folder: the home folder joined with ".zarovadav2". Creates nothing.
// Error: "Could not determine user home directory".
support::Result<std::filesystem::path> config_path();

// The settings from `config.json`; the factory record, with a log line, when the file is missing,
// unreadable or invalid. Never writes anything.
AppConfig load_config();

// Writes `config.json` in the settings folder, creating the folder when needed. The file is
// replaced whole (through a temporary file) or left as it was. A file there whose content cannot
// be read or parsed is first kept beside it as `config.json.unreadable-<UTC stamp>`, named in a
// warning line, so a typo in a hand-edited file loses nothing; when no copy can be made the save
// fails with "Failed to keep a copy of the unreadable settings file {}" and the file stays. The
// folder is opened once (following a symbolic link at the settings folder itself, the user's
// own choice) and every step of the save happens inside it.
// Errors: "Failed to create config directory {folder}: {reason}"; "Failed to create config file
// {path}: {reason}" when the new file cannot be made (a link or a folder in its place, a folder
// that takes no new file); "Failed to serialize or write config: {reason}" when the record cannot
// be written as text or the file cannot be filled or put in place.
support::Result<void> save_config(const AppConfig& config);

// Copies the generation options into the settings (enumerations as lower-case words); the
// appearance keys, the recent projects and the tool path stay. Does not save.
void store_context_settings(AppConfig& config, const ReportOptions& options);

}  // namespace zarovadav2::records
