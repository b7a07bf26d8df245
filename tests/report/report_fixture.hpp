#pragma once

#include <string>

#include <fmt/format.h>

#include "report/report_data.hpp"

namespace report_testing {

using zarovadav2::report::FileContent;
using zarovadav2::report::ReportData;
using zarovadav2::report::ReportStats;

// A small report holding every piece the renderers draw: a folder named "straße", 21 extensions,
// 11 scan errors, two languages, a text file with a run of blank lines, a note and a file whose
// text and path need HTML escaping.
inline ReportData full_report() {
  ReportData data;
  data.project_name =
      "stra\xc3\x9f"
      "e";
  data.generated_at = "2025-03-07 14:05:09";
  data.root_path =
      "/home/u/stra\xc3\x9f"
      "e";
  data.full_tree =
      "stra\xc3\x9f"
      "e\n"
      "\u251c\u2500\u2500 src\n"
      "\u2502   \u251c\u2500\u2500 lib.rs\n"
      "\u2502   \u2514\u2500\u2500 main.rs\n"
      "\u2514\u2500\u2500 README.md\n";
  data.selected_tree =
      "stra\xc3\x9f"
      "e\n"
      "\u2514\u2500\u2500 src\n"
      "    \u2514\u2500\u2500 main.rs\n";
  data.files = {
      {"README.md", "12 B", "N/A", FileContent::contents("\n# Title\n\n\n\n\nEnd  \n\n")},
      {"src/it's.bin", "3 B", "N/A", FileContent::note("[Binary file content not shown]")},
      {"src/main.rs", "20 B", "2025-01-02 03:04:05",
       FileContent::contents("fn main() { a < b && c; }\n")},
  };
  ReportStats stats;
  stats.total_files = 3;
  stats.total_dirs = 2;
  stats.total_size = 1500;
  stats.languages = {{"Markdown", 1, 3, 0, 2}, {"Rust", 2, 10, 1, 1}};
  stats.extension_counts = {{".rs", 5}, {".md", 3}};
  for (int i = 1; i <= 19; ++i)
    stats.extension_counts[fmt::format(".x{:02}", i)] = 1;
  stats.largest_files = {{"src/main.rs", "20 B", 20}};
  for (int i = 1; i <= 11; ++i)
    stats.errors.push_back(i == 3 ? "bad <path> & more" : fmt::format("error {}", i));
  data.stats = stats;
  return data;
}

// Nothing selected, no statistics, no files.
inline ReportData empty_report() {
  ReportData data;
  data.project_name = "proj";
  data.generated_at = "2025-03-07 14:05:09";
  data.root_path = "/p/proj";
  data.full_tree = "(No directory loaded)";
  data.selected_tree = " \n ";
  return data;
}

}  // namespace report_testing
