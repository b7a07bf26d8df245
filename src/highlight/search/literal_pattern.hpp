#pragma once

// Patterns that are one literal string, such as the `;`, `\)` and `,` that end or separate so many
// grammar rules, or a look-ahead for one (`(?=;)`): their matches are found as a string is found,
// without Oniguruma, whose every call costs more than the search itself.
//
// Thread rules: a pure function.

#include <optional>
#include <string>
#include <string_view>

namespace zarovadav2::highlight::search {

struct LiteralPattern {
  std::string text;         // what every match holds, or sees after it for a look-ahead
  bool look_ahead = false;  // the match is empty, in front of `text`
};

// The literal `source` stands for: ASCII letters, digits, spaces and punctuation that stand for
// themselves, punctuation escaped with a backslash, whole UTF-8 characters; in a `(?=...)` of
// its own or not. None for anything else (a class, a repeat, an alternative, an anchor, an
// escape such as \n or \w, an unescaped brace or bracket, an empty pattern).
std::optional<LiteralPattern> literal_pattern_of(std::string_view source);

}  // namespace zarovadav2::highlight::search
