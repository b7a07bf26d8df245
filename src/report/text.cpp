/*
 * Builds the whole plain-text report in one string, section after section: title, optional
 * statistics, the two trees, then file contents. Each helper only appends and closes its own
 * section with a rule, so the order of calls in render_text_report is the order on the page. The
 * one step that takes text back is in append_files, which trims the end of everything written so
 * far before adding its closing rule.
 */
#include "report/text.hpp"

#include <fmt/format.h>

#include "report/report_stats.hpp"
#include "support/size_text.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::report {
namespace {

const std::string kHeavyRule(70, '=');
const std::string kLightRule(70, '-');

void append_title(std::string& out, const ReportData& data) {
  out += kHeavyRule;
  out += '\n';
  out += support::to_upper(data.project_name);
  out += " - CODEBASE OVERVIEW\n";
  out += kHeavyRule;
  out += '\n';
  fmt::format_to(std::back_inserter(out), "Generated on: {}\n", data.generated_at);
  fmt::format_to(std::back_inserter(out), "Root Path:    {}\n", data.root_path);
  out += kHeavyRule;
  out += "\n\n";
}

void append_languages(std::string& out, const ReportStats& stats) {
  if (stats.languages.empty())
    return;
  out += "\nLanguage Statistics:\n";
  // The loop walks pointers to rows rather than copies, in the order languages_by_code returns
  // them.
  for (const LanguageRow* row : languages_by_code(stats)) {
    out += "  - ";
    append_padded(out, row->name, 15);
    out += " | Files: ";
    append_padded(out, fmt::format("{}", row->files), 5);
    out += " | Lines: ";
    // The line total is summed here: 120 code, 30 comments and 10 blanks give 160. Numbers are
    // formatted to text first because append_padded is handed text.
    append_padded(out, fmt::format("{}", row->code + row->comments + row->blanks), 7);
    fmt::format_to(std::back_inserter(out), " (Code: {}, Comments: {}, Blanks: {})\n", row->code,
                   row->comments, row->blanks);
  }
}

void append_extensions(std::string& out, const ReportStats& stats) {
  // The blank line above a section belongs to its heading, so leaving early also leaves no gap.
  if (stats.extension_counts.empty())
    return;
  out += "\nFile Types (Count):\n";
  TopExtensions top = top_extensions(stats);
  for (const auto& [extension, count] : top.entries) {
    out += "  ";
    append_padded(out, extension, 15);
    fmt::format_to(std::back_inserter(out), ": {}\n", count);
  }
  if (top.more)
    out += "  ... and more\n";
}

void append_statistics(std::string& out, const ReportStats& stats) {
  out += "PROJECT STATISTICS (FULL SCAN)\n";
  out += kLightRule;
  out += '\n';
  fmt::format_to(std::back_inserter(out), "Total Files:    {}\n", stats.total_files);
  fmt::format_to(std::back_inserter(out), "Total Dirs:     {}\n", stats.total_dirs);
  fmt::format_to(std::back_inserter(out), "Total Size:     {}\n",
                 support::format_size(stats.total_size));
  append_languages(out, stats);
  append_extensions(out, stats);
  if (!stats.largest_files.empty()) {
    out += "\nLargest Files:\n";
    for (const LargestFile& file : stats.largest_files)
      fmt::format_to(std::back_inserter(out), "  {} ({})\n", file.path, file.size_text);
  }
  if (!stats.errors.empty()) {
    out += "\nScan Errors:\n";
    append_error_lines(out, stats);
  }
  out += kLightRule;
  out += "\n\n";
}

void append_trees(std::string& out, const ReportData& data) {
  out += "FULL DIRECTORY STRUCTURE\n";
  out += kLightRule;
  out += '\n';
  // A drawing made by render_report_tree already ends with a line feed; the one added next then
  // shows as an empty line above the rule.
  out += data.full_tree;
  out += '\n';
  out += kLightRule;
  out += "\n\n";

  out += "SELECTED DIRECTORY STRUCTURE\n";
  out += kLightRule;
  out += '\n';
  // Trimming serves only the test, and the tree itself is written untrimmed. A notice such as
  // "(Root directory not selected)" is not blank and is therefore printed as it stands.
  if (support::trim(data.selected_tree).empty())
    out += "(No items selected)\n";
  else
    out += data.selected_tree;
  out += '\n';
  out += kLightRule;
  out += "\n\n";
}

void append_files(std::string& out, const ReportData& data) {
  out += "SELECTED FILE CONTENTS\n";
  out += kHeavyRule;
  out += '\n';
  if (data.files.empty()) {
    // With statistics present, an empty list can also mean that contents were switched off, so the
    // note names both reasons.
    out += data.stats ? "(File content inclusion disabled or no files selected)\n"
                      : "(No files selected)\n";
    out += kHeavyRule;
    out += '\n';
    return;
  }
  for (const FileDetail& file : data.files) {
    fmt::format_to(std::back_inserter(out), "\n--- File: {} ---\n", file.path);
    fmt::format_to(std::back_inserter(out), "(Size: {} | Modified: {})\n", file.size_text,
                   file.modified);
    out += kLightRule;
    out += '\n';
    // Text loses its trailing whitespace so that the gap below it stays the same size however the
    // file ended; other kinds are written unchanged.
    if (file.content.kind == FileContent::Kind::Text)
      out += support::trim_end(file.content.text);
    else
      out += file.content.text;
    out += "\n\n";
  }
  // Removes the two line feeds left by the last file, so the closing rule follows directly on the
  // next line. The new size is computed before resize changes the string.
  out.resize(support::trim_end(out).size());
  out += '\n';
  out += kHeavyRule;
  out += '\n';
}

}  // namespace

std::string render_text_report(const ReportData& data) {
  std::string out;
  out.reserve(report_capacity(data, kTextReportRoom));
  append_title(out, data);
  // Without statistics the section vanishes entirely, heading and rules included.
  if (data.stats)
    append_statistics(out, *data.stats);
  append_trees(out, data);
  append_files(out, data);
  end_with_one_line_feed(out);
  return out;
}

}  // namespace zarovadav2::report
