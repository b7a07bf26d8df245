#pragma once

// A plain regular pattern (RE2 syntax) that matches wherever an Oniguruma grammar pattern does:
// at every place where the Oniguruma pattern (Ruby syntax, UTF-8, case-sensitive) has a match
// starting there, the plain pattern has one starting there too. It can be run in linear time to
// find the only places where the Oniguruma pattern is worth trying.
//
// How the pattern is widened, each step keeping every match:
// - look-behinds, negative look-aheads, \b, \B and \G are dropped (they only forbid matches);
//   with `ascii_text` (for searching text without characters beyond ASCII, where Oniguruma's word
//   boundaries and case folding are RE2's) \b and \B are kept and case-insensitive groups read,
//   unless the pattern has a character beyond ASCII other than the U+FFFF stand-in;
// - a positive look-ahead is dropped, or kept as the text it must see when nothing follows it in
//   the pattern but what is dropped as above (the match then takes that text too, which only its
//   start matters for);
// - atomic groups, possessive and lazy repeats become plain ones, capture groups plain groups;
// - back-references and subexpression calls match any text;
// - \w, \s, \d, \p{..}, POSIX brackets take every character outside ASCII as well (POSIX
//   brackets other than alpha, alnum, upper, lower, digit, xdigit, space and word take any
//   character); \Z is read as a line end, `.` takes line feeds too.
//
// Only where a match starts counts, so every repeat is lazy and what may match nothing at the
// very end is left out: the same places start a match, and RE2 stops at the first end it finds
// instead of reading on to the longest (on a long line, to its end, at every search).
//
// No pattern is made (nullopt) when the source uses anything not read here: case-insensitivity
// (but see above), extended mode, \K, absent and conditional groups, unknown escapes or option
// letters, a byte escape above 0x7F, invalid UTF-8; nor when the widened pattern can match the
// empty string, so it would match everywhere.
//
// Thread rules: a pure function.

#include <optional>
#include <string>
#include <string_view>

namespace zarovadav2::highlight::search {

std::optional<std::string> superset_pattern(std::string_view source, bool ascii_text = false);

// Both of the above (for any text and for ASCII-only text) from one reading of the pattern.
struct SupersetPatterns {
  std::optional<std::string> any_text;
  std::optional<std::string> ascii_text;
};
SupersetPatterns superset_patterns(std::string_view source);

}  // namespace zarovadav2::highlight::search
