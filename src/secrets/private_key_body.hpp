#pragma once

// The masking of a private key's body, the lines after its opening marker.

#include <cstddef>
#include <string_view>
#include <vector>

#include "secrets/detection.hpp"

namespace zarovadav2::secrets {

// The spans that mask the body of a private key whose opening marker line ends at `marker_end`
// (a byte offset into `text`).
//
// The body is the run of lines after the marker line made of PEM header lines ("Proc-Type: ...",
// "DEK-Info: ..."), blank lines and base64 lines, up to and including the matching END marker
// line; each line keeps its indentation and its line end, and its content becomes asterisks (the
// END marker line its engine mask), so the text keeps its lines. A run that reaches no END marker
// is a body only when it holds a base64 line long enough to be part of a key; a marker followed by
// an ordinary line has no body. A key written on the marker's own line with escaped line ends, as
// in a JSON string, is masked up to its END marker the same way.
std::vector<RedactionSpan> private_key_body_spans(std::string_view text, std::size_t marker_end);

}  // namespace zarovadav2::secrets
