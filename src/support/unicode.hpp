#pragma once

// Unicode text rules that hold in every locale: case mapping, white space and trimming, general
// categories, alphabetic and numeric characters.

#include <string>
#include <string_view>

namespace zarovadav2::support {

// Full Unicode case mapping, independent of any locale: one character may become several
// ("straße" -> "STRASSE", "İ" -> "i̇"), and a capital sigma at the end of a word lowers to "ς".
// Bytes that are not UTF-8 become U+FFFD first; ASCII text maps without ICU.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The Unicode White_Space property: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point);

// Views of `text` without leading and/or trailing White_Space characters.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The major class of a code point's general category (the first letter of L, M, N, P, S, Z, C).
enum class CategoryGroup { Letter, Mark, Number, Punctuation, Symbol, Separator, Other };
CategoryGroup category_group(char32_t code_point);

// The Alphabetic property.
bool is_alphabetic(char32_t code_point);
// General category Nd, Nl or No.
bool is_numeric(char32_t code_point);
bool is_alphanumeric(char32_t code_point);

}  // namespace zarovadav2::support
