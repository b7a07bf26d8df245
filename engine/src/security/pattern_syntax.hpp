#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "condensa/secrets.hpp"

// Reading the structure of a pattern's text without compiling it, for what a compiled pattern
// cannot tell: which texts its matches must hold, where its word boundaries stand. Each reading
// errs on the side of claiming less.
namespace condensa {

// The offset just past a character class starting at `open` ('['), or npos when it has no end.
std::size_t class_end(std::string_view pattern, std::size_t open);

// True when a `|` stands outside every group and class (also, to claim nothing, when a class has
// no end).
bool has_top_level_alternation(std::string_view pattern);

// The offset after the leading groups such as "(?i)" or "(?s-m)" that only set flags;
// `case_insensitive` is set when any of them mentions the flag i.
std::size_t flag_groups_end(std::string_view pattern, bool& case_insensitive);

// For a pattern that starts or ends with `\b` (after leading flag groups, with no top-level
// alternation, no `\Q` quoting): the pattern without those `\b` and the boundaries to test in
// their place. Nothing for other patterns.
std::optional<Pattern::BeyondAsciiForm> edge_word_boundary_form(std::string_view pattern);

}  // namespace condensa
