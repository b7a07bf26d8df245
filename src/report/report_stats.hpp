#pragma once

// The pieces of the statistics that the three report renderers cut and order alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report_data.hpp"

namespace zarovadav2::report {

inline constexpr std::size_t kReportedExtensions = 20;
inline constexpr std::size_t kReportedErrors = 10;

// How much room a renderer reserves up front: a base, a share per file plus its text (a fixed
// share for a note), and more when statistics are shown.
struct ReportRoom {
  std::size_t base = 0;
  std::size_t per_file = 0;
  std::size_t per_note = 0;
  std::size_t statistics = 0;
};
inline constexpr ReportRoom kTextReportRoom{1024, 150, 50, 512};
std::size_t report_capacity(const ReportData& data, const ReportRoom& room);

// Languages by code lines, most first; equal counts keep the table's order.
std::vector<const LanguageRow*> languages_by_code(const ReportStats& stats);

// The extensions with the most files, at most `kReportedExtensions`, most first (equal counts in
// key order), and whether any were left out.
struct TopExtensions {
  std::vector<std::pair<std::string_view, std::uint64_t>> entries;
  bool more = false;
};
TopExtensions top_extensions(const ReportStats& stats);

// "- <error>\n" for each of the first `kReportedErrors` errors, each passed through `escape`
// when one is given, then "- ... and more errors truncated\n" when any were left out.
void append_error_lines(std::string& out, const ReportStats& stats,
                        std::string (*escape)(std::string_view) = nullptr);

// `text` followed by blanks up to `width` code points; a longer text is written whole.
void append_padded(std::string& out, std::string_view text, std::size_t width);

// Replaces every run of three or more line feeds by two.
void collapse_blank_lines(std::string& text);

// The report's text without trailing white space, then one line feed.
void end_with_one_line_feed(std::string& text);

}  // namespace zarovadav2::report
