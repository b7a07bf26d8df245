#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace condensa {

// What the pre-tokenizers need to know about one character.
enum class CharClass : std::uint8_t {
  Other,        // punctuation, symbols, controls, unassigned, and every invalid UTF-8 byte
  Upper,        // Lu, Lt
  Lower,        // Ll
  LetterOther,  // Lm, Lo
  Mark,         // Mn, Mc, Me
  Number,       // Nd, Nl, No
  Space,        // white space other than CR and LF
  LineBreak,    // CR, LF
};

struct CharInfo {
  CharClass cls;
  std::uint8_t len;  // bytes taken by the character, 1 for an invalid byte
};

// The class of a code point. White space is the Unicode White_Space property, the \s of the
// reference tokenizer's patterns: tab to CR, U+0085, the Zs characters, U+2028 and U+2029; not
// U+FEFF, U+180E or the zero-width space and joiners.
CharClass classify_code_point(std::uint32_t cp);

// The first character of text[pos, end); an invalid or truncated sequence is one Other byte.
CharInfo char_at(const unsigned char* text, std::size_t pos, std::size_t end);

namespace char_class_detail {
extern const std::array<CharClass, 128> kAsciiClasses;
CharInfo decode_non_ascii(const unsigned char* text, std::size_t pos, std::size_t end);
}  // namespace char_class_detail

inline CharInfo char_at(const unsigned char* text, std::size_t pos, std::size_t end) {
  const unsigned char byte = text[pos];
  if (byte < 0x80)
    return {char_class_detail::kAsciiClasses[byte], 1};
  return char_class_detail::decode_non_ascii(text, pos, end);
}

}  // namespace condensa
