/*
 * Case mapping and most character properties rest on ICU, with shortcuts for ASCII. Both case
 * functions share one path: ASCII bytes map one by one, while other text is first repaired to
 * valid UTF-8 if needed and then goes through ICU's full mapping. Trimming walks inward from each
 * end one code point at a time, stops at the first invalid step, and returns views into the
 * caller's text, which must outlive them.
 */
#include "support/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::support {
namespace {

enum class CaseDirection { Lower, Upper };

std::string map_case(std::string_view text, CaseDirection direction) {
  // ASCII maps to ASCII in both directions without context rules, so most texts skip ICU.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      c = direction == CaseDirection::Lower ? ascii_lower(c) : ascii_upper(c);
    return out;
  }
  // Repairing broken text never yields an empty string, so empty means that `text` can be used as
  // it is, without a copy.
  const std::string repaired = is_valid_utf8(text) ? std::string() : to_utf8_lossy(text);
  const std::string_view source = repaired.empty() ? text : std::string_view(repaired);

  std::string out;
  out.reserve(source.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(source.data(), static_cast<int32_t>(source.size()));
  // The root locale ("") gives the language-neutral mappings.
  if (direction == CaseDirection::Lower)
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  else
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  // When ICU fails, the text comes back unmapped (but repaired) instead of a partly written `out`.
  if (U_FAILURE(status))
    return std::string(source);
  return out;
}

// The code point that ends just before `end`, when the bytes there form one; otherwise none.
DecodedCodePoint decode_previous_code_point(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // A sequence has at most four bytes, so the search for its first byte goes back no further.
  const std::size_t lowest = end >= 4 ? end - 4 : 0;
  while (start > lowest) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
      break;
  }
  DecodedCodePoint step = decode_next_code_point(text, start);
  // The sequence must end exactly at `end`: for "a" and a stray 0x80 the search stops at "a",
  // whose length 1 does not reach 2, so the step is invalid.
  if (start + step.length != end)
    return {kReplacementCharacter, end - start, false};
  return step;
}

}  // namespace

std::string to_lower(std::string_view text) {
  return map_case(text, CaseDirection::Lower);
}

std::string to_upper(std::string_view text) {
  return map_case(text, CaseDirection::Upper);
}

bool is_white_space(char32_t code_point) {
  if (code_point < 0x80)
    return code_point == ' ' || (code_point >= 0x09 && code_point <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

std::string_view trim_start(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    DecodedCodePoint step = decode_next_code_point(text, start);
    if (!step.valid || !is_white_space(step.code_point))
      break;
    start += step.length;
  }
  return text.substr(start);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    DecodedCodePoint step = decode_previous_code_point(text, end);
    if (!step.valid || !is_white_space(step.code_point))
      break;
    end -= step.length;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

CategoryGroup category_group(char32_t code_point) {
  // The mask has a single bit set, that of the code point's category, so at most one test below
  // matches and their order does not matter.
  const std::int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(code_point));
  if (mask & U_GC_L_MASK)
    return CategoryGroup::Letter;
  if (mask & U_GC_M_MASK)
    return CategoryGroup::Mark;
  if (mask & U_GC_N_MASK)
    return CategoryGroup::Number;
  if (mask & U_GC_P_MASK)
    return CategoryGroup::Punctuation;
  if (mask & U_GC_S_MASK)
    return CategoryGroup::Symbol;
  if (mask & U_GC_Z_MASK)
    return CategoryGroup::Separator;
  return CategoryGroup::Other;
}

bool is_alphabetic(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t code_point) {
  // Goes by category, not by numeric value: "½" (No) counts, the ideograph "三" (Lo) does not.
  return (U_GET_GC_MASK(static_cast<UChar32>(code_point)) & U_GC_N_MASK) != 0;
}

bool is_alphanumeric(char32_t code_point) {
  return is_alphabetic(code_point) || is_numeric(code_point);
}

}  // namespace zarovadav2::support
