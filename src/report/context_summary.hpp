#pragma once

#include <string>

#include "report/context_request.hpp"
#include "report_options.hpp"

namespace zarovadav2::report {

// The plain-text Context Summary put in front of `text` when `include_stats` is set; `text`
// unchanged otherwise.
std::string add_context_summary(const ContextRequest& request, const ReportOptions& options,
                                std::string text);

}  // namespace zarovadav2::report
