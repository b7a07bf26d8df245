/*
 * Sizes, orders and cuts the data for the renderers and tidies their finished text. The ordering
 * functions leave the statistics untouched and return pointers or views into them, so the
 * statistics must outlive the results.
 */
#include "report/report_stats.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {

// With kTextReportRoom, trees of 400 bytes together, one text of 2000 bytes, one note and
// statistics: 1024 + 400 + 2 * 150 + 2000 + 50 + 512 = 4286.
std::size_t report_capacity(const ReportData& data, const ReportRoom& room) {
  std::size_t size = room.base + data.full_tree.size() + data.selected_tree.size();
  for (const FileDetail& file : data.files) {
    size += room.per_file;
    size += file.content.kind == FileContent::Kind::Text ? file.content.text.size() : room.per_note;
  }
  if (data.stats)
    size += room.statistics;
  return size;
}

std::vector<const LanguageRow*> languages_by_code(const ReportStats& stats) {
  std::vector<const LanguageRow*> rows;
  rows.reserve(stats.languages.size());
  for (const LanguageRow& row : stats.languages)
    rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LanguageRow* a, const LanguageRow* b) { return a->code > b->code; });
  return rows;
}

TopExtensions top_extensions(const ReportStats& stats) {
  TopExtensions top;
  // The map delivers its entries in key order, which the stable sort keeps among equal counts.
  top.entries.assign(stats.extension_counts.begin(), stats.extension_counts.end());
  std::stable_sort(top.entries.begin(), top.entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (top.entries.size() > kReportedExtensions) {
    top.entries.resize(kReportedExtensions);
    top.more = true;
  }
  return top;
}

void append_error_lines(std::string& out, const ReportStats& stats,
                        std::string (*escape)(std::string_view)) {
  // With 12 errors, 10 are written and the closing line stands for the other two.
  const std::size_t shown = std::min(stats.errors.size(), kReportedErrors);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& error = stats.errors[i];
    fmt::format_to(std::back_inserter(out), "- {}\n", escape ? escape(error) : error);
  }
  if (stats.errors.size() > kReportedErrors)
    out += "- ... and more errors truncated\n";
}

void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  std::size_t length = support::count_code_points(text);
  // The test also guards the unsigned subtraction, which would wrap for a longer text.
  if (length < width)
    out.append(width - length, ' ');
}

// "a\n\n\n\nb\nc" becomes "a\n\nb\nc". Text without such a run returns early and is not copied.
void collapse_blank_lines(std::string& text) {
  std::size_t run_start = text.find("\n\n\n");
  if (run_start == std::string::npos)
    return;
  std::string collapsed;
  collapsed.reserve(text.size());
  collapsed.append(text, 0, run_start);
  std::size_t i = run_start;
  while (i < text.size()) {
    std::size_t run_begin = text.find('\n', i);
    if (run_begin == std::string::npos) {
      collapsed.append(text, i);
      break;
    }
    collapsed.append(text, i, run_begin - i);
    // No other character follows a run at the very end, so it reaches to the end of the text.
    std::size_t run_end = text.find_first_not_of('\n', run_begin);
    if (run_end == std::string::npos)
      run_end = text.size();
    collapsed.append(std::min<std::size_t>(run_end - run_begin, 2), '\n');
    i = run_end;
  }
  text = std::move(collapsed);
}

void end_with_one_line_feed(std::string& text) {
  // Trimming the end leaves a prefix, so its size is the new length. An empty text ends up as a
  // single line feed.
  text.resize(support::trim_end(text).size());
  text += '\n';
}

}  // namespace zarovadav2::report
