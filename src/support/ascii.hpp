#pragma once

// ASCII-only text helpers: letter case, case-blind comparison and hexadecimal digits, leaving
// every byte outside ASCII as it is.

#include <cstddef>
#include <string>
#include <string_view>

#include "condensa/text.hpp"

namespace zarovadav2::support {

constexpr bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

// The engine's lower-casing of ASCII letters (one byte, or a text), so both fold letters alike.
using condensa::ascii_lower;

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Equal after `ascii_lower` of both sides.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  }
  return true;
}

// The value of one hexadecimal digit of either case; -1 for any other byte.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The digits written for a nibble, lower case: kLowerHexDigits[byte >> 4], [byte & 0xF].
inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

}  // namespace zarovadav2::support
