#pragma once

// The one entry of a generation: in process or through the external engine tool, as the options
// choose. Any thread.

#include <string_view>

#include "generate/compat_format.hpp"
#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// Runs one generation: in process (load, fit, summary) or through the external engine tool.
// The prompt is not wrapped here. Keeps no state; safe to call from several threads.
// `loaded`, when given, holds the request's files as `load_compat_files`
// read them with these options, rendered in process instead of reading them again; the rendering
// gives its pages back as the block is written, so it serves no later rendering.
support::Result<GeneratedContext> generate_with_engine(const ContextRequest& request,
                                                       const records::ReportOptions& options,
                                                       CompatInput* loaded = nullptr);

// The generation `generate_with_engine` makes in process without a token budget, written to
// `sink` as it is laid out and counted on the way (see `stream_compat`), with `after` (the
// prompt's block below it) after it. `loaded` as for `generate_with_engine`. Without `loaded` and
// without the Security Check section (whose findings go in front of every file), the files are
// read and laid out a window at a time (`CompatWindowReader`, `StreamedLayout`), so that a large
// folder is never held whole.
support::Result<StreamedBlock> stream_with_engine(const ContextRequest& request,
                                                  const records::ReportOptions& options,
                                                  std::string_view after, BlockSink& sink,
                                                  CompatInput* loaded = nullptr);

}  // namespace zarovadav2::generate
