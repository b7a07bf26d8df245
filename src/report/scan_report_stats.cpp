/*
 * Copies a scan's results into the statistics structure that reports read, leaving whatever is not
 * assigned here at its default.
 */
#include "report/scan_report_stats.hpp"

namespace zarovadav2::report {

ReportStats report_stats_from_scan(const tree::ScanStats& scan) {
  ReportStats stats;
  stats.total_files = scan.total_files;
  stats.total_dirs = scan.total_dirs;
  stats.total_size = scan.total_bytes;
  // The target is freshly made, so no earlier key can keep a count out.
  stats.extension_counts.insert(scan.extension_counts.begin(), scan.extension_counts.end());
  stats.largest_files.reserve(scan.largest_files.size());
  for (const tree::LargestFileEntry& entry : scan.largest_files)
    stats.largest_files.push_back({entry.path, entry.size_text, entry.size});
  stats.errors = scan.errors;
  return stats;
}

}  // namespace zarovadav2::report
