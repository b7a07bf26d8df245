#pragma once

// The one entry of a generation: in process or through the external engine tool, as the options
// choose. Any thread.

#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// Runs one generation: in process (load, fit, summary) or through the external engine tool.
// The prompt is not wrapped here. Keeps no state; safe to call from several threads.
// `stream`, when given, is told of a large block's settled front as it is laid out in process
// (see `format_compat`). `loaded`, when given, holds the request's files as `load_compat_files`
// read them with these options, rendered in process instead of reading them again; the rendering
// gives its pages back as the block is written, so it serves no later rendering.
support::Result<GeneratedContext> generate_with_engine(const ContextRequest& request,
                                                       const records::ReportOptions& options,
                                                       BlockStream* stream = nullptr,
                                                       CompatInput* loaded = nullptr);

}  // namespace zarovadav2::generate
