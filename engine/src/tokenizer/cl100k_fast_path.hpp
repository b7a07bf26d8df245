#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace condensa {

// cl100k's pieces on ASCII text, found inline in the splitting loop: words with or without one
// leading space or symbol, one to three digits, symbol runs with the line breaks after them, and
// white space. Runs of letters and spaces are scanned eight bytes at a time.
// Each function gives the piece end, or 0 when the piece is not one of these or any byte that
// decides it is not ASCII: the caller then asks next_piece_cl100k, whose answer is the same for
// every piece these functions do answer.
namespace cl100k_fast_path {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The high bit of every byte of v that is an ASCII letter.
inline std::uint64_t letter_bits(std::uint64_t v) {
  const std::uint64_t folded = v | (0x20 * kOnes);
  const std::uint64_t low = folded & ~kHighBits;
  const std::uint64_t at_least_a = low + (0x80 - 'a') * kOnes;
  const std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
  return at_least_a & ~past_z & ~v & kHighBits;
}

// The high bit of every byte of v that is a space (0x20).
inline std::uint64_t space_bits(std::uint64_t v) {
  const std::uint64_t x = v ^ (0x20 * kOnes);
  const std::uint64_t nonzero = (((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
  return ~nonzero & kHighBits;
}

inline bool is_ascii_letter(unsigned char b) {
  return static_cast<unsigned char>((b | 0x20) - 'a') < 26;
}

inline bool is_ascii_digit(unsigned char b) {
  return static_cast<unsigned char>(b - '0') < 10;
}

// Tab, LF, VT, FF, CR and space: the ASCII members of \s.
inline bool is_ascii_space(unsigned char b) {
  return b == ' ' || static_cast<unsigned char>(b - '\t') < 5;
}

// The end of the run of bytes from k that `bits` marks, eight at a time while eight are left.
template <typename Bits, typename Accepts>
std::size_t skip_run(const unsigned char* text, std::size_t k, std::size_t end, Bits bits,
                     Accepts accepts) {
  if constexpr (std::endian::native == std::endian::little) {
    while (k + 8 <= end) {
      const std::uint64_t stops = ~bits(load8(text + k)) & kHighBits;
      if (stops != 0)
        return k + static_cast<std::size_t>(std::countr_zero(stops) >> 3);
      k += 8;
    }
  }
  while (k < end && accepts(text[k]))
    ++k;
  return k;
}

// The letters from `from` close the piece unless the byte after them may start a letter.
inline std::size_t word_end(const unsigned char* text, std::size_t from, std::size_t end) {
  const std::size_t k = skip_run(text, from, end, letter_bits, is_ascii_letter);
  return k < end && text[k] >= 0x80 ? 0 : k;
}

inline std::size_t digits_end(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos + 1;
  while (k < end && k - pos < 3 && is_ascii_digit(text[k]))
    ++k;
  return k - pos < 3 && k < end && text[k] >= 0x80 ? 0 : k;
}

// [^\s\p{L}\p{N}] among ASCII bytes: punctuation, symbols and controls.
inline bool is_ascii_symbol(unsigned char b) {
  return b < 0x80 && !is_ascii_letter(b) && !is_ascii_digit(b) && !is_ascii_space(b);
}

// Symbols from `from` and the line breaks after them, unless a non-ASCII byte may go on the run.
inline std::size_t symbols_end(const unsigned char* text, std::size_t from, std::size_t end) {
  std::size_t k = from;
  while (k < end && is_ascii_symbol(text[k]))
    ++k;
  if (k < end && text[k] >= 0x80)
    return 0;
  while (k < end && (text[k] == '\r' || text[k] == '\n'))
    ++k;
  return k;
}

// White space from pos: all of it at the end of the text, else up to its last line break, else
// all but its last character, a single one standing alone.
inline std::size_t spaces_end(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos;
  std::size_t last_break_end = 0;
  for (;;) {
    k = skip_run(text, k, end, space_bits, [](unsigned char b) { return b == ' '; });
    if (k == end || !is_ascii_space(text[k]))
      break;
    if (text[k] == '\r' || text[k] == '\n')
      last_break_end = k + 1;
    ++k;
  }
  if (k == end)
    return end;
  if (text[k] >= 0x80)
    return 0;
  if (last_break_end != 0)
    return last_break_end;
  return k - pos >= 2 ? k - 1 : k;
}

inline std::size_t piece_end(const unsigned char* text, std::size_t pos, std::size_t end) {
  const unsigned char first = text[pos];
  if (is_ascii_letter(first))
    return word_end(text, pos + 1, end);
  if (pos + 1 == end || first == '\'')
    return 0;  // the last byte, or maybe a contraction
  const unsigned char second = text[pos + 1];
  if (is_ascii_digit(first))
    return digits_end(text, pos, end);
  // [^\r\n\p{L}\p{N}] before letters.
  if (first < 0x80 && first != '\r' && first != '\n' && is_ascii_letter(second))
    return word_end(text, pos + 2, end);
  if (is_ascii_symbol(first))
    return symbols_end(text, pos + 1, end);
  if (first == ' ' && is_ascii_symbol(second))
    return symbols_end(text, pos + 2, end);
  if (is_ascii_space(first))
    return spaces_end(text, pos, end);
  return 0;
}

}  // namespace cl100k_fast_path
}  // namespace condensa
