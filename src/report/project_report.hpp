#pragma once

// Project reports: collecting what a report shows, and rendering it as Text, Markdown or HTML.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "records/report_options.hpp"
#include "report/report_data.hpp"
#include "report/report_tree.hpp"
#include "support/error.hpp"

namespace zarovadav2::report {

// What a report is collected from: a read-only view of the window's state.
struct ReportSource {
  std::optional<std::filesystem::path> root_folder;  // the opened folder
  ReportTree tree;
  std::int64_t max_file_size_preview = 1048576;  // negative: no limit
  const ReportStats* scan_stats = nullptr;       // none until a scan produced statistics
};

// Snapshots the source into a self-contained record, reading every checked file (bounded by the
// preview size limit) unless `include_contents` is off. A file that cannot be read carries the
// reader's message instead of failing the report.
// Error: "Cannot generate report: No directory is currently open."
support::Result<ReportData> collect_report_data(const ReportSource& source,
                                                const records::ReportOptions& options);

// The report in `options.format`: Text, Markdown or Html. Xml and the formats of the engine
// backend are refused.
support::Result<std::string> render_report(const ReportData& data,
                                           const records::ReportOptions& options);

}  // namespace zarovadav2::report
