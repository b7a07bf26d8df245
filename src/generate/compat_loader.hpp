#pragma once

// Reading a request's files for the in-process formatter: their texts (redacted when asked), the
// binary paths and the secret findings, and the placeholder of a file that could not be read.

#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// The placeholder content of a file that could not be read.
inline constexpr const char* kReadErrorPlaceholder = ".. contents skipped (read error) ..";

// Reads the request's files for the in-process formatter: texts (lossy UTF-8, redacted when
// asked), binary paths, and the secret findings.
support::Result<CompatInput> load_compat_files(const ContextRequest& request,
                                               const records::ReportOptions& options);

}  // namespace zarovadav2::generate
