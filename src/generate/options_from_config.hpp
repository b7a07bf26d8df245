#pragma once

// The generation options made from the stored settings, and the format a backend and execution
// mode produce in place of one they cannot.

#include "records/config.hpp"
#include "records/report_options.hpp"

namespace zarovadav2::generate {

// The options of a generation from the stored settings. Words are matched exactly (letter case
// counts) and unknown ones take the first value of their enumeration; a format the backend and
// execution mode cannot produce is replaced; `security_check` and `live_mode` start off.
records::ReportOptions report_options_from_config(const records::AppConfig& config);

// The format that `backend` run in `mode` produces in place of `format`.
records::OutputFormat supported_format(records::ContextBackend backend, records::ExecutionMode mode,
                                       records::OutputFormat format);

}  // namespace zarovadav2::generate
