#pragma once

// The Context Summary put in front of a block when the options ask for statistics, and the labels
// it gives compression levels and output formats.

#include <cstdint>
#include <optional>
#include <string>

#include "generate/context_request.hpp"
#include "records/report_options.hpp"

namespace zarovadav2::generate {

// The Context Summary, with the blank line after it, when the options ask for statistics; else
// empty.
std::string context_summary(const ContextRequest& request, const records::ReportOptions& options);

// Puts the Context Summary in front of `text` when the options ask for statistics.
std::string add_context_summary(const ContextRequest& request,
                                const records::ReportOptions& options, std::string text);

const char* compression_label(records::CompressionLevel level);
const char* format_label(records::OutputFormat format, bool convert_json_to_toon);
// "8000 tokens hard cap", or "none" without a budget.
std::string token_budget_label(std::optional<std::uint32_t> max_tokens);

}  // namespace zarovadav2::generate
