#pragma once

// The options of one generation run, and the JSON form in which the project state stores them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "records/enumerations.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace zarovadav2::records {

// A plain value, copied freely. Default values are those the factory settings give.
struct ReportOptions {
  ContextBackend backend = ContextBackend::Condensa;
  ExecutionMode execution_mode = ExecutionMode::Internal;
  OutputFormat format = OutputFormat::Xml;
  bool include_stats = true;
  bool include_contents = true;
  bool include_hidden = true;
  bool respect_gitignore = true;
  bool use_default_ignores = true;
  bool include_tests = true;
  bool include_docs = true;
  std::int64_t max_file_size_preview = 1048576;  // negative: no limit
  bool security_check = false;
  bool redact_secrets = true;
  bool show_secret_findings_window = true;
  bool write_secret_findings_file = false;
  bool show_secret_indicators_in_tree = false;
  TokenizerModel model = TokenizerModel::Gpt5;
  CompressionLevel compression = CompressionLevel::None;
  std::optional<std::uint32_t> max_tokens;  // token budget; none means no budget
  bool include_prompt_above = true;
  bool include_prompt_below = true;
  bool convert_json_to_toon = false;
  bool live_mode = false;
  bool auto_copy_to_clipboard = true;
  bool open_generated_output_window = true;

  bool operator==(const ReportOptions&) const = default;
};

// Reads the options from a reader positioned at the value: the object form (16 required keys,
// the other nine take their defaults) or the array form (25 values in field order, of which the
// trailing defaulted ones may be left out).
bool read_report_options(support::json::Reader& reader, ReportOptions& out);

// The options from a text in memory holding just that value.
support::Result<ReportOptions> parse_report_options(std::string_view text);

// The object form, 25 keys in field order.
void write_report_options(support::json::Writer& writer, const ReportOptions& options);

// "ReportOptions { backend: Condensa, ..., max_tokens: Some(5), ... }" on one line.
std::string debug_text(const ReportOptions& options);

}  // namespace zarovadav2::records

template <>
struct fmt::formatter<zarovadav2::records::ReportOptions> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const zarovadav2::records::ReportOptions& options, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(zarovadav2::records::debug_text(options),
                                                    context);
  }
};
