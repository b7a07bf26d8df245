#pragma once

// The project report as one HTML page.

#include <string>

#include "report/report_data.hpp"

namespace zarovadav2::report {

// The HTML project report: one self-contained page with an inline style sheet. Every value taken
// from `data` is escaped except numbers and language names.
std::string render_html_report(const ReportData& data);

}  // namespace zarovadav2::report
