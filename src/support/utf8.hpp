#pragma once

// UTF-8: validation, decoding step by step, the lossy form with U+FFFD, encoding, counting code
// points, and character boundaries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarovadav2::support {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One step of decoding. An invalid step covers one maximal invalid subpart (at least one byte)
// and stands for one U+FFFD, the rule shared by Unicode and the WHATWG encoding standard.
struct DecodedCodePoint {
  char32_t code_point = kReplacementCharacter;
  std::size_t length = 0;  // bytes consumed; 0 only at the end of the text
  bool valid = false;
};

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

// The length of the longest valid prefix; equals `bytes.size()` exactly when the text is valid.
std::size_t valid_utf8_prefix_length(std::string_view bytes);

// Decodes the code point starting at byte `offset`. At or past the end returns length 0.
DecodedCodePoint decode_next_code_point(std::string_view bytes, std::size_t offset);

// The text with every maximal invalid subpart replaced by one U+FFFD; valid text comes back as is.
std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `code_point`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The number of code points; each maximal invalid subpart counts as one (as its U+FFFD would).
std::size_t count_code_points(std::string_view bytes);

// Boundary helpers for valid UTF-8 text, working on bytes: an index is a boundary when it is 0,
// the text's size, or the index of a byte that is not a continuation byte.
bool is_char_boundary(std::string_view text, std::size_t index);
// The largest boundary <= index (the size when index is past the end).
std::size_t floor_char_boundary(std::string_view text, std::size_t index);
// The smallest boundary >= index (the size when index is past the end).
std::size_t ceil_char_boundary(std::string_view text, std::size_t index);

}  // namespace zarovadav2::support
