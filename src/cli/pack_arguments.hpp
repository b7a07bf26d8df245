#pragma once

// The pack command's arguments: its options, the explicit ones kept as overrides to apply again
// over a restored project state, the usage text and the --max-tokens number form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/config.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::cli {

using records::AppConfig;

enum class FlagOverride { NotGiven, Off, On };

struct BudgetOverride {
  enum class Kind { NotGiven, NoBudget, Budget };
  Kind kind = Kind::NotGiven;
  uint32_t tokens = 0;
};

// The explicit options of a pack command, kept so they can be applied again over a restored
// project state.
struct PackOverrides {
  BudgetOverride max_tokens;
  FlagOverride include_stats = FlagOverride::NotGiven;
  FlagOverride include_hidden = FlagOverride::NotGiven;
  FlagOverride respect_gitignore = FlagOverride::NotGiven;
  FlagOverride use_default_ignores = FlagOverride::NotGiven;
  FlagOverride include_tests = FlagOverride::NotGiven;
  FlagOverride include_docs = FlagOverride::NotGiven;
  FlagOverride security_check = FlagOverride::NotGiven;
  FlagOverride redact_secrets = FlagOverride::NotGiven;
  FlagOverride include_prompt_above = FlagOverride::NotGiven;
  FlagOverride include_prompt_below = FlagOverride::NotGiven;
  std::optional<records::TokenizerModel> model;
  std::optional<records::OutputFormat> format;
  std::optional<records::CompressionLevel> compression;
};

struct PackOptions {
  std::string folder;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> selection_file;
  std::optional<std::filesystem::path> file_list;
  std::optional<std::string> prompt;
  records::ReportOptions base_options;
  PackOverrides overrides;
  bool copy_to_clipboard = false;
  bool compare_compression = false;
  bool auto_add = false;
  bool ignore_project_state = false;
  bool write_skill = false;
};

extern const char* const USAGE_TEXT;

// Parses the arguments after `pack`. For -h / --help it prints the usage itself and returns no
// options: the command then ends like the top-level help, with status 0. The --prompt-file file
// is read when the option is met, as `support::read_named_input_utf8` reads it: "Failed to read
// {path}" over a cause such as "File is larger than 64 MiB" or "Not a regular file".
support::Result<std::optional<PackOptions>> parse_pack_args(
    const std::vector<std::string>& arguments, const AppConfig& settings);

// Takes the next argument as the value of `long_name`, whatever it holds.
support::Result<std::string> next_option_value(const std::vector<std::string>& arguments,
                                               size_t& cursor, const char* long_name);

support::Error max_tokens_error(std::string parse_failure);

// Applies the explicit options over `options`, so they win over a restored project state.
void apply_overrides(const PackOverrides& overrides, records::ReportOptions& options);

// The number form of --max-tokens: optional "+", decimal digits, at most 4294967295. On failure
// the text is the number parser's reason.
support::Result<uint32_t> parse_token_budget(const std::string& text);

}  // namespace zarovadav2::cli
