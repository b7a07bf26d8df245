/*
 * Finds character boundaries, trims white space, splits text into lines and lower-cases it.
 * Trimming steps over one white-space character at a time, and both directions rest on the same
 * recogniser. Trimmed texts and lines are views into the caller's bytes, which must outlive them.
 * The splitter carries the unread rest and a finished flag from call to call; the other functions
 * keep no state.
 */
#include "text/text_lines.hpp"

#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace condensa::text_lines {

namespace {

bool is_continuation_byte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Length of the white-space character that starts at `index`, or 0. Multi-byte white space is
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t white_space_length_at(std::string_view text, std::size_t index) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Counts the bytes from `index` on, so that a character cut off by the end of the text is never
  // read past it and gives 0.
  const std::size_t left = text.size() - index;
  const unsigned char first = byte(index);
  if (first == ' ' || (first >= 0x09 && first <= 0x0D))
    return 1;
  if (first == 0xC2 && left >= 2)
    return (byte(index + 1) == 0x85 || byte(index + 1) == 0xA0) ? 2 : 0;
  if (left < 3)
    return 0;
  const unsigned char second = byte(index + 1);
  const unsigned char third = byte(index + 2);
  if (first == 0xE1)
    return (second == 0x9A && third == 0x80) ? 3 : 0;
  if (first == 0xE3)
    return (second == 0x80 && third == 0x80) ? 3 : 0;
  if (first != 0xE2)
    return 0;
  if (second == 0x80) {
    const bool space = third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF;
    return (third >= 0x80 && space) ? 3 : 0;
  }
  return (second == 0x81 && third == 0x9F) ? 3 : 0;
}

// Length of the white-space character that ends just before `end`, or 0.
std::size_t white_space_length_before(std::string_view text, std::size_t end) {
  // Steps back over at most two continuation bytes to a possible first byte; three bytes is the
  // longest white-space character.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    const std::size_t start = end - length;
    if (is_continuation_byte(static_cast<unsigned char>(text[start])))
      continue;
    // The character must fill the whole distance to `end`. In C2 A0 80 the lead byte lies 3 back
    // but its character is 2 long, so the stray 80 counts as text and stops the trimming.
    return white_space_length_at(text.substr(0, end), start) == length ? length : 0;
  }
  return 0;
}

}  // namespace

bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return index == text.size();
  return !is_continuation_byte(static_cast<unsigned char>(text[index]));
}

std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return text.size();
  // Index 1 inside the two bytes C3 A9 moves down to 0. Index 0 is accepted even when a
  // continuation byte stands there.
  while (index > 0 && !is_char_boundary(text, index))
    --index;
  return index;
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t length = white_space_length_at(text, start);
    if (length == 0)
      break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t length = white_space_length_before(text, end);
    if (length == 0)
      break;
    end -= length;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

bool is_white_space_only(std::string_view text) {
  return trim_white_space_start(text).empty();
}

bool LineSplitter::next(std::string_view& line) {
  if (finished)
    return false;
  const void* found = std::memchr(rest.data(), '\n', rest.size());
  if (found == nullptr) {
    line = rest;
    // `rest` still holds this last piece, so the flag alone keeps the next call from returning it
    // again.
    finished = true;
    return true;
  }
  const std::size_t feed = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
  line = rest.substr(0, feed);
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  rest.remove_prefix(feed + 1);
  // For "a\n" the rest is now empty and the splitting ends after "a"; for "a\n\nb" the empty line
  // in the middle is still returned.
  finished = rest.empty();
  return true;
}

std::string lower_case(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string lowered(text);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Full mapping can change the length in bytes: U+0130 takes two bytes and becomes "i" with
  // U+0307, three bytes. Offsets into the input therefore need not fit the result.
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

}  // namespace condensa::text_lines
