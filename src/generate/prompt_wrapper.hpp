#pragma once

// Wrapping the user's prompt around a generated block, above and/or below it, in the output's
// own format.

#include <string>
#include <string_view>

#include "records/report_options.hpp"

namespace zarovadav2::generate {

// Places the trimmed prompt above and/or below `text` as a block in the output's own format.
std::string wrap_with_prompt(std::string text, std::string_view prompt,
                             const records::ReportOptions& options);

// Where `text` starts in what wrap_with_prompt makes of it: after the prompt block above, if any.
size_t wrapped_text_offset(std::string_view prompt, const records::ReportOptions& options);

}  // namespace zarovadav2::generate
