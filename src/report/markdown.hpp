#pragma once

// The project report as Markdown, and the language named on each file's fence.

#include <string>
#include <string_view>

#include "report/report_data.hpp"

namespace zarovadav2::report {

// The Markdown project report: statistics as lists and a table, both tree drawings and every
// selected file in a fenced block named after its language. Nothing is escaped.
std::string render_markdown_report(const ReportData& data);

// The info string of a file's fence: the language of its extension (case-sensitive), else "text".
std::string_view fence_language(std::string_view path);

}  // namespace zarovadav2::report
