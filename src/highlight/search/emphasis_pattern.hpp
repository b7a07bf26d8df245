#pragma once

// The Markdown grammar's emphasis patterns (bold and italic) look ahead for their closing
// delimiter through a possessive loop that tries six alternatives at every character of the rest
// of the line; on text with many '*' and '_' it is most of a Markdown file's highlighting time.

#include <string>
#include <string_view>

namespace zarovadav2::highlight::search {

// The two emphasis patterns exactly as the Markdown grammar writes them get a first alternative
// in that loop which takes ordinary characters (none of "\n<`\[*_") in one run, leaving the
// run's last character to the loop's own catch-all alternative. Where the new alternative
// matches, no other alternative but the catch-all can (each opens with one of those characters,
// the delimiter is '*' or '_' runs), and the catch-all takes exactly one ordinary character, so
// the loop ends at the same place; its last round is still the catch-all's, so every group keeps
// its value. Any other pattern comes back as written.
std::string with_emphasis_fast_path(std::string_view source);

}  // namespace zarovadav2::highlight::search
