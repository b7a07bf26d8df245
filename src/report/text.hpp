#pragma once

// The project report as plain text.

#include <string>

#include "report/report_data.hpp"

namespace zarovadav2::report {

// The plain-text project report: a framed title, the statistics, both tree drawings and the
// selected files' contents. Ends with the heavy rule and exactly one line feed.
std::string render_text_report(const ReportData& data);

}  // namespace zarovadav2::report
