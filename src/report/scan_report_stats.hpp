#pragma once

// The folder scan's statistics in the form a project report shows them.

#include "report/report_data.hpp"
#include "tree/scan_stats.hpp"

namespace zarovadav2::report {

// Copies the totals, the extension counts (in key order), the largest files and the errors one to
// one. The per-language table stays empty: the scan fills its own only from nodes that carry line
// statistics, and a report shows its language section only when the table has rows.
ReportStats report_stats_from_scan(const tree::ScanStats& scan);

}  // namespace zarovadav2::report
