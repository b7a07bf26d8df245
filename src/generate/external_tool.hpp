#pragma once

// Generation through the external engine tool `condensa`, a child process fed the paths on its
// stdin, and the error for a format it cannot produce.

#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// Packs the request with the external engine tool `condensa` (found on PATH, started without a
// shell): the folder and the options on its command line, the paths on its stdin, one a line.
// Its stdout becomes the block, then redaction, the secret findings of the files on disk and the
// Context Summary are applied as in process. A path holding a line break is refused before the
// tool starts: it would reach the tool as two entries.
support::Result<GeneratedContext> generate_with_tool(const ContextRequest& request,
                                                     const records::ReportOptions& options);

// "Format Html is not supported by Condensa."
support::Error unsupported_format_error(records::OutputFormat format);

}  // namespace zarovadav2::generate
