#pragma once

// Byte-level helpers shared by the engine's line filters. Every function accepts any bytes: text
// that is not valid UTF-8 is handled without failing, its stray bytes counting as ordinary
// characters that are never white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace condensa::text_lines {

// A byte that is not a UTF-8 continuation byte starts a character; the end of the text is a
// boundary too.
bool is_char_boundary(std::string_view text, std::size_t index);

// The nearest character boundary at or below `index` (0 when there is none above it).
std::size_t floor_char_boundary(std::string_view text, std::size_t index);

// White space is the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// True for the empty text too.
bool is_white_space_only(std::string_view text);

// Splits at each line feed; a carriage return directly before a line feed goes with it, a final
// piece without a line feed is a line (keeping any carriage return), and a text ending with a line
// feed has no empty line after it.
struct LineSplitter {
  std::string_view rest;
  bool finished = rest.empty();

  explicit LineSplitter(std::string_view text) : rest(text) {}
  bool next(std::string_view& line);
};

// Full Unicode lower-casing, as language names are compared.
std::string lower_case(std::string_view text);

}  // namespace condensa::text_lines
