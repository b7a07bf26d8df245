/*
 * Covers the report options from two sides: as JSON, in object and array form, and as derived from
 * the application settings. The JSON reader is strict about required keys, repeated keys and
 * number ranges, but fills in defaults for some absent keys and skips unknown ones. The settings
 * side does not fail on a bad word; it falls back to a fixed choice and then repairs an output
 * format that the chosen backend and mode do not support.
 */
#include "records/report_options.hpp"

#include <string>

#include <gtest/gtest.h>

#include "generate/options_from_config.hpp"

namespace {

using namespace zarovadav2;

constexpr std::string_view kRequiredOnly = R"({
  "backend": "Legacy", "format": "Html", "include_stats": false, "include_contents": true,
  "include_hidden": false, "respect_gitignore": true, "use_default_ignores": false,
  "include_tests": true, "include_docs": false, "max_file_size_preview": -1,
  "security_check": true, "redact_secrets": false, "model": "Claude", "compression": "Focused",
  "include_prompt_above": false, "include_prompt_below": true
})";

// An empty string means the text was accepted, so comparing with "" is the success check.
std::string error_of(std::string_view text) {
  support::Result<records::ReportOptions> options = records::parse_report_options(text);
  return options ? "" : options.error().message();
}

// An array form of the first `count` values of the default options.
std::string array_of(std::size_t count) {
  // The order is the order of the struct's fields, since an array has no keys to go by. There are
  // 26 values for 25 fields; the last is a surplus one for the trailing characters case, and count
  // must not exceed 26.
  const char* values[] = {
      R"("Condensa")", R"("Internal")", R"("Xml")",  "true",      "true",  "true", "true",
      "true",          "true",          "true",      "1048576",   "false", "true", "true",
      "false",         "false",         R"("Gpt5")", R"("None")", "null",  "true", "true",
      "false",         "false",         "true",      "true",      "true"};
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i)
    out += (i ? "," : "") + std::string(values[i]);
  return out + "]";
}

// An option missing from the object gets its default, and that may be true: the findings window,
// the clipboard copy and the output window come out switched on.
TEST(ReportOptions, RequiredKeysAloneTakeTheDefaults) {
  support::Result<records::ReportOptions> options = records::parse_report_options(kRequiredOnly);
  ASSERT_TRUE(options) << options.error().message();
  EXPECT_EQ(options->backend, records::ContextBackend::Legacy);
  EXPECT_EQ(options->execution_mode, records::ExecutionMode::Internal);
  EXPECT_EQ(options->format, records::OutputFormat::Html);
  EXPECT_EQ(options->max_file_size_preview, -1);
  EXPECT_EQ(options->model, records::TokenizerModel::Claude);
  EXPECT_EQ(options->compression, records::CompressionLevel::Focused);
  EXPECT_EQ(options->max_tokens, std::nullopt);
  EXPECT_TRUE(options->show_secret_findings_window);
  EXPECT_FALSE(options->write_secret_findings_file);
  EXPECT_FALSE(options->show_secret_indicators_in_tree);
  EXPECT_FALSE(options->convert_json_to_toon);
  EXPECT_FALSE(options->live_mode);
  EXPECT_TRUE(options->auto_copy_to_clipboard);
  EXPECT_TRUE(options->open_generated_output_window);
}

TEST(ReportOptions, ReaderErrors) {
  std::string with_budget = std::string(kRequiredOnly);
  with_budget.insert(with_budget.rfind('}'), R"(, "max_tokens": 4294967296)");
  std::string negative_budget = std::string(kRequiredOnly);
  negative_budget.insert(negative_budget.rfind('}'), R"(, "max_tokens": -1)");
  std::string repeated = std::string(kRequiredOnly);
  repeated.insert(repeated.rfind('}'), R"(, "model": "Claude")");

  EXPECT_EQ(error_of(R"({"include_stats":true})"), "missing field `backend` at line 1 column 22");
  EXPECT_EQ(error_of(repeated), "duplicate field `model` at line 7 column 9");
  EXPECT_EQ(error_of(with_budget),
            "invalid value: integer `4294967296`, expected u32 at line 7 column 26");
  EXPECT_EQ(error_of(negative_budget),
            "invalid value: integer `-1`, expected u32 at line 7 column 18");
  EXPECT_EQ(error_of("[]"),
            "invalid length 0, expected struct ReportOptions with 25 elements at line 1 column 2");
  // The length in the message is the index of the first required field that is absent, not the
  // number of values given. With one value, execution_mode at index 1 takes its default and format
  // at index 2 fails, so it says 2.
  EXPECT_EQ(error_of(array_of(1)).substr(0, 19), "invalid length 2, e");
  // Indexes 13 to 15 have defaults, so the first gap that counts is model at index 16.
  EXPECT_EQ(error_of(array_of(13)).substr(0, 20), "invalid length 16, e");
  // Index 18 is max_tokens. It may be left out of an object, but an array has to hold its place,
  // with null if there is no budget.
  EXPECT_EQ(error_of(array_of(18)).substr(0, 20), "invalid length 18, e");
  // All 25 fields are filled, and the 26th value stands where the closing bracket should be.
  EXPECT_EQ(error_of(array_of(26)).substr(0, 19), "trailing characters");
  EXPECT_EQ(error_of(R"("Markdown")"),
            "invalid type: string \"Markdown\", expected struct ReportOptions at line 1 column 10");
  EXPECT_EQ(error_of("null"),
            "invalid type: null, expected struct ReportOptions at line 1 column 4");
}

TEST(ReportOptions, ArrayFormsAndSkippedKeys) {
  // The last four fields have defaults, so an array may stop after 21 values or give all 25.
  EXPECT_EQ(error_of(array_of(21)), "");
  EXPECT_EQ(error_of(array_of(25)), "");
  support::Result<records::ReportOptions> options = records::parse_report_options(array_of(21));
  ASSERT_TRUE(options);
  EXPECT_EQ(*options, records::ReportOptions{});

  std::string with_unknown = std::string(kRequiredOnly);
  // An unknown key is skipped with everything nested in it, and an explicit null for max_tokens is
  // as good as leaving the key out.
  with_unknown.insert(with_unknown.rfind('}'), R"(, "theme": {"x": [1, 2]}, "max_tokens": null)");
  EXPECT_EQ(error_of(with_unknown), "");
}

TEST(ReportOptions, ObjectFormRoundTrip) {
  records::ReportOptions options;
  options.backend = records::ContextBackend::Legacy;
  options.execution_mode = records::ExecutionMode::Cli;
  options.format = records::OutputFormat::Text;
  options.max_file_size_preview = -1;
  options.model = records::TokenizerModel::Gpt4o;
  options.compression = records::CompressionLevel::Semantic;
  // The largest u32, one below the value that the error test sees refused.
  options.max_tokens = 4294967295u;
  options.live_mode = true;
  support::json::Writer writer(support::json::Style::Pretty);
  records::write_report_options(writer, options);
  support::Result<records::ReportOptions> back = records::parse_report_options(writer.text());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, options);
}

TEST(ReportOptions, DebugText) {
  records::ReportOptions options;
  options.max_tokens = 5000;
  EXPECT_EQ(debug_text(options),
            "ReportOptions { backend: Condensa, execution_mode: Internal, format: Xml, "
            "include_stats: true, include_contents: true, include_hidden: true, "
            "respect_gitignore: true, use_default_ignores: true, include_tests: true, "
            "include_docs: true, max_file_size_preview: 1048576, security_check: false, "
            "redact_secrets: true, show_secret_findings_window: true, "
            "write_secret_findings_file: false, show_secret_indicators_in_tree: false, "
            "model: Gpt5, compression: None, max_tokens: Some(5000), include_prompt_above: true, "
            "include_prompt_below: true, convert_json_to_toon: false, live_mode: false, "
            "auto_copy_to_clipboard: true, open_generated_output_window: true }");
  options.max_tokens.reset();
  // The search includes the field name because compression also prints as None here.
  EXPECT_NE(fmt::format("{}", options).find("max_tokens: None,"), std::string::npos);
}

// One row of settings words and the format that must come out of them.
struct FromConfigCase {
  std::string_view format;
  std::string_view backend;
  std::string_view mode;
  records::OutputFormat expected;
};

TEST(ReportOptionsFromConfig, FormatRepair) {
  // In these rows toon survives only with condensa and cli, and html only with legacy. An
  // unsupported format becomes Xml for condensa with internal, and Markdown for condensa with cli
  // or for legacy. Words are matched by exact case before that: "XML" is unknown and becomes
  // Markdown, while "Legacy" counts as condensa and "Cli" as internal, so both of those rows end
  // at Xml.
  const FromConfigCase cases[] = {
      {"toon", "condensa", "internal", records::OutputFormat::Xml},
      {"toon", "condensa", "cli", records::OutputFormat::Toon},
      {"json", "condensa", "cli", records::OutputFormat::Json},
      {"html", "legacy", "internal", records::OutputFormat::Html},
      {"text", "legacy", "cli", records::OutputFormat::Text},
      {"html", "condensa", "internal", records::OutputFormat::Xml},
      {"html", "condensa", "cli", records::OutputFormat::Markdown},
      {"json", "legacy", "internal", records::OutputFormat::Markdown},
      {"xml", "legacy", "cli", records::OutputFormat::Markdown},
      {"XML", "condensa", "internal", records::OutputFormat::Markdown},
      {"markdown", "condensa", "internal", records::OutputFormat::Markdown},
      {"html", "Legacy", "internal", records::OutputFormat::Xml},
      {"toon", "condensa", "Cli", records::OutputFormat::Xml},
  };
  for (const FromConfigCase& c : cases) {
    records::AppConfig settings;
    settings.export_format = c.format;
    settings.context_backend = c.backend;
    settings.context_execution_mode = c.mode;
    EXPECT_EQ(generate::report_options_from_config(settings).format, c.expected)
        << c.format << " " << c.backend << " " << c.mode;
  }
}

TEST(ReportOptionsFromConfig, WordsAndCopiedSwitches) {
  records::AppConfig settings;
  // Untouched settings must give the default options, so a default changed on one side has to
  // change on the other too.
  EXPECT_EQ(generate::report_options_from_config(settings), records::ReportOptions{});

  settings.context_security_check = true;
  settings.context_live_mode = true;
  settings.context_model = "gpt-4o";
  settings.context_compression = "Semantic";
  settings.context_backend = "legacy";
  settings.context_execution_mode = "cli";
  settings.show_hidden_files = false;
  settings.export_include_stats = false;
  settings.context_max_tokens = 77;
  settings.max_file_size_preview = -1;
  settings.context_open_generated_output_window = false;
  records::ReportOptions options = generate::report_options_from_config(settings);
  // Both switches were turned on in the settings, yet the options come out with them off: these
  // two are not carried over.
  EXPECT_FALSE(options.security_check);
  EXPECT_FALSE(options.live_mode);
  // The hyphen in "gpt-4o" and the capital in "Semantic" keep them from matching, so each falls
  // back to its default, Gpt5 and None. The lower-case words further down do match.
  EXPECT_EQ(options.model, records::TokenizerModel::Gpt5);
  EXPECT_EQ(options.compression, records::CompressionLevel::None);
  EXPECT_EQ(options.backend, records::ContextBackend::Legacy);
  EXPECT_EQ(options.execution_mode, records::ExecutionMode::Cli);
  EXPECT_FALSE(options.include_hidden);
  EXPECT_FALSE(options.include_stats);
  EXPECT_EQ(options.max_tokens, 77u);
  EXPECT_EQ(options.max_file_size_preview, -1);
  EXPECT_FALSE(options.open_generated_output_window);

  settings.context_model = "claude";
  settings.context_compression = "aggressive";
  options = generate::report_options_from_config(settings);
  EXPECT_EQ(options.model, records::TokenizerModel::Claude);
  EXPECT_EQ(options.compression, records::CompressionLevel::Aggressive);
}

}  // namespace
