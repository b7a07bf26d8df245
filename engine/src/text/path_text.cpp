/*
 * Takes the file name out of a path and the extension out of a file name, checks and repairs
 * UTF-8, and compares or lower-cases text. The path functions return views into the caller's
 * bytes, which must outlive them. The UTF-8 check and the repair walk their input through one
 * shared sequence decoder: the check stops at the first bad sequence, the repair replaces it and
 * goes on.
 */
#include "text/path_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace condensa {

// Walks back from the last component, passing over empty and "." pieces. For "src/./" the pieces
// are "", "." and then "src", which is returned. A ".." met before any name gives no name, and
// neither do "" and "/".
std::optional<std::string_view> path_file_name(std::string_view path) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view piece = path.substr(begin, end - begin);
    if (piece == "..")
      return std::nullopt;
    if (!piece.empty() && piece != ".")
      return piece;
    if (slash == std::string_view::npos)
      break;
    end = slash;
  }
  return std::nullopt;
}

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  return file_name.substr(dot + 1);
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 with `bad_length` set to the length of the
// maximal invalid subpart there (at least 1).
size_t utf8_sequence_at(std::string_view text, size_t i, size_t& bad_length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  unsigned char c = s[i];
  bad_length = 1;
  if (c < 0x80)
    return 1;
  size_t len;
  // Only the second byte's range depends on the lead byte: E0 and F0 raise its minimum to shut out
  // overlong forms, F4 lowers its maximum to keep code points at or below U+10FFFF.
  unsigned min_next = 0x80, max_next = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0)
      min_next = 0xA0;
    if (c == 0xED)
      max_next = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0)
      min_next = 0x90;
    if (c == 0xF4)
      max_next = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n)
      return 0;
    unsigned next = s[i + k];
    unsigned low = k == 1 ? min_next : 0x80;
    unsigned high = k == 1 ? max_next : 0xBF;
    if (next < low || next > high)
      return 0;
    // The bytes accepted so far belong to the bad subpart, the one that fails does not. In E2 82
    // 41 the length ends at 2, so a caller that skips it reads 41 as a plain 'A'.
    bad_length = k + 1;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  size_t bad = 0;
  while (i < text.size()) {
    size_t len = utf8_sequence_at(text, i, bad);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  size_t bad = 0;
  while (i < bytes.size()) {
    size_t len = utf8_sequence_at(bytes, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  }
  return true;
}

std::string unicode_lower(std::string_view utf8_text) {
  bool ascii = true;
  for (char c : utf8_text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii)
    return ascii_lower(utf8_text);
  std::string out;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8_text.data(), static_cast<int32_t>(utf8_text.size())));
  // The root locale keeps the result independent of the machine's language settings, such as the
  // Turkish rules for the letter I.
  text.toLower(icu::Locale::getRoot());
  text.toUTF8String(out);
  return out;
}

}  // namespace condensa
