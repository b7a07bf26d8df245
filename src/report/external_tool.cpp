/*
 * Refuses every request with one fixed error, looking at neither the request nor the options.
 */
#include "report/external_tool.hpp"

namespace zarovadav2::report {

Result<GeneratedContext> generate_with_tool(const ContextRequest&, const ReportOptions&) {
  return Error("The external engine tool is not available in this build.");
}

}  // namespace zarovadav2::report
