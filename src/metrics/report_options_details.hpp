#pragma once

#include "metrics/event.hpp"
#include "records/report_options.hpp"

namespace zarovadav2::metrics {

// The details every generation event takes from its options: "format", "compression" and
// "model" as their lower-case words, "token_cap" (null without a budget), "security_check" and
// "redact_secrets". The caller adds the facts of its own run.
MetricDetails report_options_details(const records::ReportOptions& options);

}  // namespace zarovadav2::metrics
