/*
 * Validation, repair and counting rest on one decoder, `decode_next_code_point`, whose rules for
 * lead bytes decide which sequences are well formed. Loops over whole texts step over ASCII
 * without it and call it only for bytes from 0x80 up. When a sequence is broken, the decoder
 * reports how many bytes to skip; the lossy conversion and the count both advance by that number,
 * so they agree on how many U+FFFD a text yields. The boundary helpers look at single bytes and
 * leave validity to the caller.
 */
#include "support/utf8.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarovadav2::support {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The accepted range of the second byte for a lead byte; later bytes are always 80..BF.
// Narrowed ranges are what rule out overlong forms (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4).
struct LeadInfo {
  int length;  // 0 for a byte that can never start a sequence
  unsigned char second_low;
  unsigned char second_high;
};

LeadInfo lead_info(unsigned char lead) {
  if (lead < 0x80)
    return {1, 0, 0};
  // Takes in the continuation bytes 80..BF as well as C0 and C1, which could only start overlong
  // forms of ASCII.
  if (lead < 0xC2)
    return {0, 0, 0};
  if (lead < 0xE0)
    return {2, 0x80, 0xBF};
  if (lead == 0xE0)
    return {3, 0xA0, 0xBF};
  if (lead == 0xED)
    return {3, 0x80, 0x9F};
  if (lead < 0xF0)
    return {3, 0x80, 0xBF};
  if (lead == 0xF0)
    return {4, 0x90, 0xBF};
  if (lead < 0xF4)
    return {4, 0x80, 0xBF};
  if (lead == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool eight_ascii_bytes(const char* at) {
  std::uint64_t chunk;
  // Copying allows any address, aligned or not; byte order does not matter, since the mask below
  // is the same for every byte.
  std::memcpy(&chunk, at, sizeof chunk);
  return (chunk & 0x8080808080808080ULL) == 0;
}

// Past the whole sixteen-byte blocks of ASCII from `i`: every file read is checked, and source is
// mostly ASCII. Entered only after sixteen ASCII bytes, so that text with a character of more than
// one byte every few bytes seldom pays for a block it will not pass.
std::size_t skip_ascii_blocks(std::string_view bytes, std::size_t i) {
#if defined(__SSE2__)
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // The mask gathers the top bit of each byte, so nonzero means a non-ASCII byte somewhere in
    // the block. `i` stays at the block's start, and the caller's smaller steps find the byte.
    if (_mm_movemask_epi8(block) != 0)
      break;
  }
#endif
  return i;
}

}  // namespace

DecodedCodePoint decode_next_code_point(std::string_view bytes, std::size_t offset) {
  if (offset >= bytes.size())
    return {kReplacementCharacter, 0, false};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  const std::size_t available = bytes.size() - offset;
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return {lead, 1, true};
  const LeadInfo info = lead_info(lead);
  if (info.length == 0)
    return {kReplacementCharacter, 1, false};

  // Keeps the payload bits of the lead byte. For E2 82 AC the length 3 gives the mask 0x0F and the
  // value 2; the loop then makes it 0x82 and 0x20AC, the euro sign.
  char32_t value = lead & (0xFF >> (info.length + 1));
  for (int i = 1; i < info.length; ++i) {
    if (static_cast<std::size_t>(i) >= available)
      return {kReplacementCharacter, static_cast<std::size_t>(i), false};
    const unsigned char byte = p[i];
    const unsigned char low = i == 1 ? info.second_low : 0x80;
    const unsigned char high = i == 1 ? info.second_high : 0xBF;
    // The offending byte is not consumed, since it may start a character itself: E2 82 41 gives an
    // invalid step of 2 bytes, then "A".
    if (byte < low || byte > high)
      return {kReplacementCharacter, static_cast<std::size_t>(i), false};
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, static_cast<std::size_t>(info.length), true};
}

std::size_t valid_utf8_prefix_length(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size() && eight_ascii_bytes(bytes.data() + i)) {
      i += 8;
      if (i + 8 <= bytes.size() && eight_ascii_bytes(bytes.data() + i))
        i = skip_ascii_blocks(bytes, i + 8);
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedCodePoint step = decode_next_code_point(bytes, i);
    if (!step.valid)
      return i;
    i += step.length;
  }
  return bytes.size();
}

bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix_length(bytes) == bytes.size();
}

void append_utf8(std::string& out, char32_t code_point) {
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
    code_point = kReplacementCharacter;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::size_t valid_end = valid_utf8_prefix_length(bytes);
  if (valid_end == bytes.size())
    return std::string(bytes);
  std::string out;
  // Each U+FFFD takes three bytes in place of at least one, so the extra 16 cover eight
  // replacements before the buffer may have to grow.
  out.reserve(bytes.size() + 16);
  while (true) {
    out.append(bytes.substr(0, valid_end));
    bytes.remove_prefix(valid_end);
    if (bytes.empty())
      return out;
    append_utf8(out, kReplacementCharacter);
    // `bytes` starts with an invalid step here, at least one byte long, so each round shortens it
    // and the loop ends.
    bytes.remove_prefix(decode_next_code_point(bytes, 0).length);
    valid_end = valid_utf8_prefix_length(bytes);
  }
}

std::size_t count_code_points(std::string_view bytes) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size() && eight_ascii_bytes(bytes.data() + i)) {
      i += 8;
      count += 8;
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
    } else {
      i += decode_next_code_point(bytes, i).length;
    }
    ++count;
  }
  return count;
}

bool is_char_boundary(std::string_view text, std::size_t index) {
  // The end counts as a boundary and must be tested first, as there is no byte at that index to
  // look at.
  if (index == 0 || index == text.size())
    return true;
  if (index > text.size())
    return false;
  return !is_continuation(static_cast<unsigned char>(text[index]));
}

std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return text.size();
  // In "é" (C3 A9) index 1 goes back to 0, where `ceil_char_boundary` goes on to 2. Valid text
  // needs at most three steps.
  while (index > 0 && !is_char_boundary(text, index))
    --index;
  return index;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return text.size();
  while (!is_char_boundary(text, index))
    ++index;
  return index;
}

}  // namespace zarovadav2::support
