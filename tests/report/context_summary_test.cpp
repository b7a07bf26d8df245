/*
 * Checks the exact text that add_context_summary puts before a report block: nothing when
 * include_stats is off, otherwise a header followed by a tree of the top-level entries.
 */
#include "report/context_summary.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zarovadav2::report {
namespace {

ReportOptions summary_options() {
  ReportOptions options;
  options.include_stats = true;
  options.format = OutputFormat::Xml;
  options.security_check = false;
  options.redact_secrets = false;
  return options;
}

TEST(ContextSummary, OffLeavesTheBlockAlone) {
  ReportOptions options = summary_options();
  options.include_stats = false;
  EXPECT_EQ(add_context_summary({"/p/proj", {"a"}}, options, "block\n\n"), "block\n\n");
}

TEST(ContextSummary, HeaderAndTopLevelTree) {
  ReportOptions options = summary_options();
  options.max_tokens = 8000;
  options.compression = CompressionLevel::Focused;
  EXPECT_EQ(add_context_summary({"/p/proj", {"README.md", "src/lib.rs", "src/main.rs"}}, options,
                                "BLOCK"),
            "Context Summary\n===============\nRoot: proj\nSelected files: 3\n"
            "Compression: Focused\nFormat: XML (.xml)\nToken budget: 8000 tokens hard cap\n"
            "Top level:\nproj\n|-- README.md\n`-- src/ (2 files)\n\nBLOCK");
}

// Five selections give four entries: "//" names nothing and adds no entry, yet still counts as
// selected, and the backslash in a\b.txt splits like a slash. src.rs comes before src/, which is
// byte order with the slash included, '.' being 0x2E and '/' 0x2F.
TEST(ContextSummary, EntryRulesAndLabels) {
  ReportOptions options = summary_options();
  options.format = OutputFormat::Json;
  // With this switch on, Json is labelled as TOON.
  options.convert_json_to_toon = true;
  options.security_check = true;
  // The root's last component is the lone byte 0xFF, which is not UTF-8, so the name falls back to
  // workspace.
  std::string text = add_context_summary(
      {"/p/\xff", {"src.rs", "src/a.rs", "a\\b.txt", "docs/x/y.md", "//"}}, options, "");
  EXPECT_EQ(text,
            "Context Summary\n===============\nRoot: workspace\nSelected files: 5\n"
            "Compression: None\nFormat: TOON (.toon)\nToken budget: none\n"
            "Security: check on, redaction off\nTop level:\nworkspace\n|-- a/ (1 files)\n"
            "|-- docs/ (1 files)\n|-- src.rs\n`-- src/ (1 files)\n\n");
}

}  // namespace
}  // namespace zarovadav2::report
