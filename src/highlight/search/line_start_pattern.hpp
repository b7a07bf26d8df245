#pragma once

// Patterns whose matches can start only at a few known places of a line, read from the pattern
// text before it is compiled: such a pattern is tried with one anchored match at each of those
// places instead of a search that tries every position.

#include <string_view>

namespace zarovadav2::highlight::search {

// Whether every match of `source` starts at a line start (`^`), at the string start (`\A`), at
// the search start (`\G`) or at the U+FFFF stand-in for an anchor that may not match (see
// resolve_anchors): each top-level alternative opens with one of them, or with a group (plain,
// non-capturing, named, atomic or with options) whose alternatives all do, not followed by a
// quantifier. Option settings such as `(?i)` in front are passed over. Patterns in extended mode
// or with comments, which could hide a '|' or a parenthesis, are never read so.
bool starts_at_line_start(std::string_view source);

}  // namespace zarovadav2::highlight::search
