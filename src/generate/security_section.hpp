#pragma once

// The Security Check section that lists a block's secret findings, and the quoted, escaped form
// it writes texts in.

#include <string>
#include <vector>

#include "secrets/detection.hpp"

namespace zarovadav2::generate {

// The plain-text Security Check section put at the top of a block when secret detection is on.
// It never ends with a newline.
std::string write_security_checks(const std::vector<secrets::SecretFindingRow>& findings);

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted_debug_text(std::string_view text);

}  // namespace zarovadav2::generate
