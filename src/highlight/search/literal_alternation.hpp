#pragma once

// Groups of literal alternatives (the keyword lists of grammars, such as
// `(?:break|case|catch|...)`) rewritten as a tree of their common prefixes before a pattern is
// compiled. Oniguruma tries the alternatives of a group one after another, so a list of a hundred
// keywords costs a hundred tries at every position of a line; the tree costs about one per
// character. What matches, and which alternative wins, stays the same: alternatives whose first
// characters differ cannot both match at one place, alternatives that share one keep their order,
// and an empty alternative keeps its place among the others.
//
// Left as written: patterns with case-insensitivity, extended mode or comments, and everything
// inside an option group, an absent group or a conditional. Inside a look-behind only the set of
// strings counts, which the tree keeps.
//
// Thread rules: a pure function.

#include <string>
#include <string_view>

namespace zarovadav2::highlight::search {

// Groups with fewer alternatives gain nothing from the rewriting.
inline constexpr std::size_t kMinFactoredAlternatives = 3;

// `source` with its literal alternative groups written as prefix trees; `source` itself when
// there is nothing to rewrite or the pattern is not understood.
std::string factor_literal_alternations(std::string_view source);

}  // namespace zarovadav2::highlight::search
