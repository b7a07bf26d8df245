/*
 * Converts identifiers between 16 raw bytes and text, and makes random ones with libuuid. Parsing
 * picks the form by prefix, braces or length, strips it down to 32 hex digits and decodes those in
 * one place, so the forms share the same digit check.
 */
#include "metrics/uuid.hpp"

#include <uuid/uuid.h>

#include "support/ascii.hpp"

namespace zarovadav2::metrics {
namespace {

std::optional<Uuid> parse_simple(std::string_view digits) {
  if (digits.size() != 32)
    return std::nullopt;
  Uuid uuid;
  for (size_t i = 0; i < 16; ++i) {
    int high = support::hex_value(digits[2 * i]);
    int low = support::hex_value(digits[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    uuid.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return uuid;
}

std::optional<Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != 36)
    return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    // Fails both ways: on a missing hyphen in one of the four slots and on a hyphen anywhere else.
    if (hyphen_slot != (text[i] == '-'))
      return std::nullopt;
    if (!hyphen_slot)
      digits.push_back(text[i]);
  }
  return parse_simple(digits);
}

}  // namespace

std::string Uuid::text() const {
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two characters per byte put these hyphens at text positions 8, 13, 18 and 23, where
    // parse_hyphenated expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      out.push_back('-');
    out.push_back(support::kLowerHexDigits[bytes[i] >> 4]);
    out.push_back(support::kLowerHexDigits[bytes[i] & 0x0f]);
  }
  return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // The prefix is matched in lower case only, and the hyphenated form must follow it.
  if (text.starts_with("urn:uuid:"))
    return parse_hyphenated(text.substr(9));
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return parse_hyphenated(text.substr(1, 36));
  if (text.size() == 32)
    return parse_simple(text);
  return parse_hyphenated(text);
}

Uuid new_random_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  Uuid uuid;
  for (size_t i = 0; i < uuid.bytes.size(); ++i)
    uuid.bytes[i] = raw[i];
  return uuid;
}

}  // namespace zarovadav2::metrics
