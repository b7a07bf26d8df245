#pragma once

// The compression comparison: the block generated once per compression level and measured in
// tokens, bytes and lines, one row per level.

#include <cstdint>
#include <string_view>
#include <vector>

#include "generate/context_request.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// One level of the comparison: measured on the wrapped text, prompt included.
struct CompressionRow {
  uint64_t tokens = 0;
  uint64_t bytes = 0;
  uint64_t lines = 0;
  records::CompressionLevel level = records::CompressionLevel::None;
};

// Newlines, plus one when text follows the last newline; the empty text has 0 lines.
uint64_t count_lines(std::string_view text);

// Generates the block once per level without a budget and measures it; seven rows in level order.
support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const records::ReportOptions& options, std::string_view prompt);

// The same in process, from the request's files as `load_compat_files` read them with these
// options: nothing is read again, and the input serves a later rendering too.
support::Result<std::vector<CompressionRow>> compare_compression_levels(
    const ContextRequest& request, const CompatInput& loaded, const records::ReportOptions& options,
    std::string_view prompt);

}  // namespace zarovadav2::generate
