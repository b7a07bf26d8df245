/*
 * Decodes UTF-8 by hand and answers questions about words, white space and lower case on top of
 * that decoder. Forward walks step by the length code_point_at returns, and backward steps go
 * through code_point_before, which tries the same decoder at earlier offsets. ASCII input is
 * settled by plain comparisons, while other characters are passed to ICU for their properties or
 * their lower-case form. The functions share no state.
 */
#include "security/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace condensa::unicode_text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation_byte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

}  // namespace

CodePoint code_point_at(std::string_view text, std::size_t offset) {
  if (offset >= text.size())
    return {0, 0};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  const std::size_t available = text.size() - offset;
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 are left out because they could only encode values below 0x80, which already have a
  // one-byte form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  // Must come before the loop, which reads up to length bytes. A sequence cut off by the end of
  // the text gives up only its first byte, and the next call looks at the rest.
  if (available < length)
    return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation_byte(p[i]))
      return {kReplacement, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Rejects what the lead byte alone cannot: overlong forms (E0 80 80 gives 0, below 0x800),
  // surrogates (ED A0 80 gives 0xD800) and values past the last code point (F4 90 80 80 gives
  // 0x110000).
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {kReplacement, 1};
  return {value, length};
}

CodePoint code_point_before(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0)
    return {0, 0};
  // A well-formed sequence is at most four bytes long; take the longest one that ends here.
  const std::size_t earliest = offset >= 4 ? offset - 4 : 0;
  // Decoding sees the whole text, so a candidate counts only if it ends exactly at offset. In "a"
  // followed by E2 82 AC with offset 4, start 0 ends at 1 and is passed over, then start 1 has
  // length 3 and is returned.
  for (std::size_t start = earliest; start < offset; ++start) {
    const CodePoint candidate = code_point_at(text, start);
    if (start + candidate.length == offset && (candidate.length > 1 || start + 1 == offset))
      return candidate;
  }
  // Reached when the byte just before offset leads a sequence that runs past it, such as offset 1
  // in E2 82 AC.
  return {kReplacement, 1};
}

std::size_t next_code_point_offset(std::string_view text, std::size_t offset) {
  if (offset >= text.size())
    return text.size();
  return offset + code_point_at(text, offset).length;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset += code_point_at(text, offset).length)
    ++count;
  return count;
}

bool is_white_space(char32_t c) {
  if (c < 0x80)
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// U+FFFD fails these tests, so a malformed byte separates words.
bool is_word_character(char32_t c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || u_hasBinaryProperty(code, UCHAR_JOIN_CONTROL))
    return true;
  const auto category = U_GET_GC_MASK(code);
  return (category & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The length checks keep the zero value returned at the edges from being read as a character. In
// "ab" offsets 0 and 2 are boundaries and 1 is not; an empty text has none.
bool is_word_boundary(std::string_view text, std::size_t offset) {
  const CodePoint before = code_point_before(text, offset);
  const CodePoint after = code_point_at(text, offset);
  const bool word_before = before.length > 0 && is_word_character(before.value);
  const bool word_after = after.length > 0 && is_word_character(after.value);
  return word_before != word_after;
}

// Returns a view into the caller's buffer. The second loop stops at begin, so a text of nothing
// but white space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint c = code_point_at(text, begin);
    if (!is_white_space(c.value))
      break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const CodePoint c = code_point_before(text, end);
    if (!is_white_space(c.value))
      break;
    end -= c.length;
  }
  return text.substr(begin, end - begin);
}

bool ascii_case_insensitive_contains(std::string_view text, std::string_view lower_ascii_needle) {
  // Without this an empty text would not contain an empty needle, since the search would return
  // begin, which is then also end.
  if (lower_ascii_needle.empty())
    return true;
  const auto found =
      std::search(text.begin(), text.end(), lower_ascii_needle.begin(), lower_ascii_needle.end(),
                  [](char a, char b) { return ascii_lower(a) == b; });
  return found != text.end();
}

bool lower_case_contains(std::string_view text, std::string_view lower_ascii_needle) {
  if (is_ascii(text))
    return ascii_case_insensitive_contains(text, lower_ascii_needle);
  std::string lowered;
  // The root locale keeps the result independent of language: Turkish rules would turn "I" into a
  // dotless letter that an ASCII "i" in the needle does not match.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered.find(lower_ascii_needle) != std::string::npos;
}

}  // namespace condensa::unicode_text
