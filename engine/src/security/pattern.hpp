#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "condensa/secrets.hpp"

namespace condensa {

// The options every secret pattern compiles with: UTF-8, leftmost-first, no logging.
RE2::Options secret_pattern_options();

// Everything but white space, as a character class.
extern const std::string_view kNonWhiteSpaceClass;

// Gives `\s` and `\S` of a user's pattern the Unicode White_Space meaning, outside and inside
// character classes; escaped backslashes and `\Q...\E` quotes are left alone.
std::string rewrite_white_space_escapes(std::string_view pattern);

}  // namespace condensa
