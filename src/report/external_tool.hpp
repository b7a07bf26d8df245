#pragma once

#include "report/context_request.hpp"
#include "report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::report {

// Runs the external engine tool `condensa` for a request.
Result<GeneratedContext> generate_with_tool(const ContextRequest& request,
                                            const ReportOptions& options);

}  // namespace zarovadav2::report
