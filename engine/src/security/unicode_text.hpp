#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "condensa/text.hpp"

// The few Unicode facts the secret scanner needs, on UTF-8 text. The engine keeps its own copy so
// that it depends on nothing outside itself.
namespace condensa::unicode_text {

// One code point read from UTF-8. A byte that does not start a well-formed sequence reads as
// U+FFFD of length 1, so every walk over arbitrary bytes makes progress.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// The code point starting at `offset` (length 0 at or past the end).
CodePoint code_point_at(std::string_view text, std::size_t offset);
// The code point ending at `offset` (length 0 at the start).
CodePoint code_point_before(std::string_view text, std::size_t offset);
// The offset just after the code point at `offset`; the size at or past the end.
std::size_t next_code_point_offset(std::string_view text, std::size_t offset);

// Counts code points as `code_point_at` reads them.
std::size_t code_point_count(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// A word character of Unicode word boundaries: Alphabetic, a mark, a decimal digit, connector
// punctuation or a join control.
bool is_word_character(char32_t c);

// True when a word boundary falls at `offset`: exactly one of the code points on either side is a
// word character (the edges of the text count as non-word).
bool is_word_boundary(std::string_view text, std::size_t offset);

// True when the full Unicode lower-case form of `text` contains `lower_ascii_needle`, which must
// be lower-case ASCII.
bool lower_case_contains(std::string_view text, std::string_view lower_ascii_needle);

// ASCII-only case-insensitive substring test; `lower_ascii_needle` must be lower-case ASCII.
bool ascii_case_insensitive_contains(std::string_view text, std::string_view lower_ascii_needle);

}  // namespace condensa::unicode_text
