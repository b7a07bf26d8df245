/*
 * Sorts characters into the classes that the pre-tokenizers split on, decoding UTF-8 strictly on
 * the way. The inline char_at answers ASCII from a constant table and passes other bytes to
 * decode_non_ascii, which checks the sequence before its code point is classified. Code points
 * below 0x10000 come from a table filled through ICU on first use; higher ones ask ICU each time.
 * The ASCII table is written without ICU, so both tables must agree on the first 128 code points.
 */
#include "tokenizer/char_class.hpp"

#include <unicode/uchar.h>

#include <array>

namespace condensa {
namespace {

// Letters, marks and numbers by their general category; everything else is Other.
CharClass classify_by_category(std::uint32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER:
    case U_TITLECASE_LETTER:
      return CharClass::Upper;
    case U_LOWERCASE_LETTER:
      return CharClass::Lower;
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return CharClass::LetterOther;
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
      return CharClass::Mark;
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return CharClass::Number;
    default:
      return CharClass::Other;
  }
}

// Every White_Space character lies in this plane, so the other planes need the category only.
CharClass classify_bmp(std::uint32_t cp) {
  // Tested before white space, since CR and LF have that property too and would come out as Space.
  if (cp == '\r' || cp == '\n')
    return CharClass::LineBreak;
  // The reference tokenizer's \s: U+0085 is in, U+FEFF and U+180E are not.
  if (u_isUWhiteSpace(static_cast<UChar32>(cp)))
    return CharClass::Space;
  return classify_by_category(cp);
}

// The Basic Multilingual Plane looked up once from ICU: nearly every character of real text.
struct BmpTable {
  std::array<CharClass, 0x10000> classes;
  BmpTable() {
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp)
      classes[cp] = classify_bmp(cp);
  }
};

// Built on the first call, which the language makes safe across threads, and never freed, so
// threads still running at exit can read it.
const BmpTable& bmp_table() {
  static const BmpTable* const table = new BmpTable();
  return *table;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

namespace char_class_detail {

constexpr std::array<CharClass, 128> make_ascii_classes() {
  std::array<CharClass, 128> classes{};
  for (int c = 'A'; c <= 'Z'; ++c)
    classes[c] = CharClass::Upper;
  for (int c = 'a'; c <= 'z'; ++c)
    classes[c] = CharClass::Lower;
  for (int c = '0'; c <= '9'; ++c)
    classes[c] = CharClass::Number;
  classes['\t'] = CharClass::Space;
  classes[0x0B] = CharClass::Space;
  classes[0x0C] = CharClass::Space;
  classes[' '] = CharClass::Space;
  classes['\r'] = CharClass::LineBreak;
  classes['\n'] = CharClass::LineBreak;
  return classes;
}

// Initialised by a constant expression, so it is ready before any dynamic initialiser runs.
const std::array<CharClass, 128> kAsciiClasses = make_ascii_classes();

// Needs pos < end and a byte of 0x80 or more at pos. Every rejection has length 1, so the caller
// resumes at the very next byte.
CharInfo decode_non_ascii(const unsigned char* text, std::size_t pos, std::size_t end) {
  const unsigned char b0 = text[pos];
  const std::size_t left = end - pos;
  std::uint32_t cp;
  std::uint8_t len;
  // C0 and C1 could only start overlong forms; leaving them out here means two-byte sequences need
  // no range check afterwards.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !is_continuation(text[pos + 1]))
      return {CharClass::Other, 1};
    cp = ((b0 & 0x1Fu) << 6) | (text[pos + 1] & 0x3Fu);
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !is_continuation(text[pos + 1]) || !is_continuation(text[pos + 2]))
      return {CharClass::Other, 1};
    cp = ((b0 & 0x0Fu) << 12) | ((text[pos + 1] & 0x3Fu) << 6) | (text[pos + 2] & 0x3Fu);
    // Overlong forms and surrogates: ED A0 80 decodes to 0xD800 and is refused.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
      return {CharClass::Other, 1};
    len = 3;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !is_continuation(text[pos + 1]) || !is_continuation(text[pos + 2]) ||
        !is_continuation(text[pos + 3]))
      return {CharClass::Other, 1};
    cp = ((b0 & 0x07u) << 18) | ((text[pos + 1] & 0x3Fu) << 12) | ((text[pos + 2] & 0x3Fu) << 6) |
         (text[pos + 3] & 0x3Fu);
    // F4 90 80 80 decodes to 0x110000, just past the last code point, so the lead byte's range
    // alone is not enough.
    if (cp < 0x10000 || cp > 0x10FFFF)
      return {CharClass::Other, 1};
    len = 4;
  } else {
    return {CharClass::Other, 1};
  }
  if (cp < 0x10000)
    return {bmp_table().classes[cp], len};
  return {classify_by_category(cp), len};
}

}  // namespace char_class_detail

CharClass classify_code_point(std::uint32_t cp) {
  if (cp < 0x10000)
    return bmp_table().classes[cp];
  if (cp > 0x10FFFF)
    return CharClass::Other;
  return classify_by_category(cp);
}

}  // namespace condensa
