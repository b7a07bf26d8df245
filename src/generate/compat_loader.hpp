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
// asked), binary paths, and the secret findings. With a token budget, or with `count_entries`
// (for a caller that lays the files out uncompressed more than once), the thread that reads a
// file also counts its entry as the uncompressed layout writes it (`CompatInput::file_tokens`).
support::Result<CompatInput> load_compat_files(const ContextRequest& request,
                                               const records::ReportOptions& options,
                                               bool count_entries = false);

}  // namespace zarovadav2::generate
