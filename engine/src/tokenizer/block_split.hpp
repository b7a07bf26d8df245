#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace condensa {

// The piece starts in 64 bytes of ASCII text at once, for either encoding. Each byte's class
// becomes one bit of a mask (letters, capitals, digits, symbols, spaces, line breaks), and the
// starts follow from the runs of each class and the byte before or after a run, so a block costs
// no branch per piece. Both encodings share:
// - a letter run starts a piece unless the byte before it is a space or tab, or a lone symbol
//   that starts a piece itself (not after a space): that byte starts the word's piece;
// - a symbol run starts a piece unless a space comes before it (the space starts it), and its
//   piece takes the CR and LF bytes right after it;
// - digits start a piece at the start of their run and every third digit after;
// - white space starts a piece where its run starts (after the line breaks a symbol run took),
//   at the start of its last stretch without line breaks, and at its last byte.
// o200k also starts a piece at each capital that follows a small letter (a word is capitals, then
// small letters), and a symbol run's piece takes the slashes among the line breaks after it as
// well; a symbol after those starts a piece of its own.
// Only starts before the block's last run are sure (the bytes after the block may change the
// rest), and an apostrophe (maybe a contraction), a byte from 0x80 on or the end of the text
// end the bytes the block may look at.
namespace block_split {

constexpr std::size_t kBlockBytes = 64;

struct BlockStarts {
  std::uint64_t starts;  // bit i: a piece starts at byte i; bit 0 always
  std::size_t usable;    // bytes before the first apostrophe or non-ASCII byte, at most 64
};

#if defined(__SSE2__)

struct ClassMasks {
  std::uint64_t letter = 0;
  std::uint64_t upper = 0;  // A to Z
  std::uint64_t digit = 0;
  std::uint64_t space = 0;       // 0x20
  std::uint64_t blank = 0;       // tab, VT, FF and space: white space other than CR and LF
  std::uint64_t line_break = 0;  // CR, LF
  std::uint64_t slash = 0;
  std::uint64_t stop = 0;  // apostrophe and 0x80 or above
};

inline std::uint64_t mask_of(__m128i bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
}

inline ClassMasks classify(const unsigned char* text) {
  ClassMasks m;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
    const auto is = [&v](char b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(b)); };
    const auto within = [](__m128i x, char lo, char hi) {
      return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    // Bytes from 0x80 on compare as negative, so they fall in none of the ranges.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i line_break = _mm_or_si128(is('\n'), is('\r'));
    const __m128i controls = within(v, '\t', '\r');
    const int shift = 16 * part;
    m.letter |= mask_of(within(folded, 'a', 'z')) << shift;
    m.upper |= mask_of(within(v, 'A', 'Z')) << shift;
    m.digit |= mask_of(within(v, '0', '9')) << shift;
    m.space |= mask_of(is(' ')) << shift;
    m.blank |= mask_of(_mm_or_si128(_mm_andnot_si128(line_break, controls), is(' '))) << shift;
    m.line_break |= mask_of(line_break) << shift;
    m.slash |= mask_of(is('/')) << shift;
    m.stop |= (mask_of(v) | mask_of(is('\''))) << shift;
  }
  return m;
}

// The starts of the digit pieces: every run's first digit and each third one after it.
inline std::uint64_t digit_starts(std::uint64_t digit) {
  std::uint64_t group = digit & ~(digit << 1);
  std::uint64_t starts = group;
  const std::uint64_t third_in_a_row = digit & (digit << 1) & (digit << 2);
  while ((group = (group << 3) & third_in_a_row) != 0)
    starts |= group;
  return starts;
}

// The starts of the white-space pieces; `white` is the white space the symbol runs left.
inline std::uint64_t space_starts(std::uint64_t white, std::uint64_t blank,
                                  std::uint64_t line_break) {
  const std::uint64_t run_starts = white & ~(white << 1);
  const std::uint64_t blank_starts = blank & ~(blank << 1);
  const std::uint64_t blank_ends = blank & ~(blank >> 1);
  // A stretch of blanks that a line break follows lies inside the piece up to that break.
  std::uint64_t before_break = blank_ends & (line_break >> 1);
  const std::uint64_t last_bytes = blank_ends & ~before_break;
  std::uint64_t inner_starts = 0;
  for (; before_break != 0; before_break &= before_break - 1) {
    const std::uint64_t up_to_end = blank_starts & (((before_break & -before_break) << 1) - 1);
    inner_starts |= std::uint64_t{1} << (63 - std::countl_zero(up_to_end));
  }
  return run_starts | (blank_starts & ~inner_starts) | last_bytes;
}

// The bytes of each run of `trailing` from a bit of `seeds` (each a member of `trailing`) on:
// adding a seed carries through the rest of its run. A seed that a carry reaches keeps its bit.
inline std::uint64_t runs_from(std::uint64_t seeds, std::uint64_t trailing) {
  return (((trailing + seeds) ^ trailing) & trailing) | seeds;
}

// The masks of the first `usable` bytes, and what both encodings make of them.
struct UsableClasses {
  std::uint64_t in, letter, digit, space, blank, line_break, white, symbol;

  UsableClasses(const ClassMasks& all, std::size_t usable)
      : in(usable >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << usable) - 1),
        letter(all.letter & in),
        digit(all.digit & in),
        space(all.space & in),
        blank(all.blank & in),
        line_break(all.line_break & in),
        white(blank | line_break),
        symbol(in & ~(letter | digit | white)) {}

  // The starts of the pieces of words, symbol runs, digits and white space, where `symbol_run` are
  // the symbols that begin or go on a symbol piece and `taken` the bytes symbol pieces took after
  // their symbols.
  std::uint64_t starts(std::uint64_t symbol_run, std::uint64_t taken) const {
    const std::uint64_t symbol_starts = symbol_run & ~(symbol_run << 1);
    const std::uint64_t lone_prefix = symbol_starts & ~(space << 1) & (letter >> 1);
    return 1 | (letter & ~(letter << 1) & ~((blank | lone_prefix) << 1)) |
           (symbol_starts & ~(space << 1)) | digit_starts(digit) |
           space_starts(white & ~taken, blank, line_break);
  }

  // `starts` cut to those up to the first byte of the last run of one class (letters, digits,
  // symbols or white space).
  std::uint64_t sure(std::uint64_t starts) const {
    const std::uint64_t run_starts = (letter ^ (letter << 1)) | (digit ^ (digit << 1)) |
                                     (symbol ^ (symbol << 1)) | (white ^ (white << 1));
    const std::uint64_t last_run = std::uint64_t{1}
                                   << (63 - std::countl_zero((run_starts & in) | 1));
    return starts & ((last_run << 1) - 1);
  }
};

inline std::uint64_t sure_starts_cl100k(const ClassMasks& all, std::size_t usable) {
  const UsableClasses c(all, usable);
  const std::uint64_t taken_breaks = c.line_break & (c.symbol << 1);
  return c.sure(c.starts(c.symbol, runs_from(taken_breaks, c.line_break)));
}

inline std::uint64_t sure_starts_o200k(const ClassMasks& all, std::size_t usable) {
  const UsableClasses c(all, usable);
  const std::uint64_t upper = all.upper & c.in;
  const std::uint64_t taken =
      runs_from(c.line_break & (c.symbol << 1), c.line_break | (all.slash & c.in));
  const std::uint64_t symbol_run = c.symbol & ~taken;
  const std::uint64_t case_starts = upper & ((c.letter & ~upper) << 1);
  return c.sure(c.starts(symbol_run, taken) | case_starts);
}

inline std::size_t usable_bytes(const ClassMasks& m) {
  return m.stop == 0 ? kBlockBytes : static_cast<std::size_t>(std::countr_zero(m.stop));
}

inline BlockStarts piece_starts_cl100k(const unsigned char* text) {
  const ClassMasks m = classify(text);
  const std::size_t usable = usable_bytes(m);
  return {usable == 0 ? 1 : sure_starts_cl100k(m, usable), usable};
}

inline BlockStarts piece_starts_o200k(const unsigned char* text) {
  const ClassMasks m = classify(text);
  const std::size_t usable = usable_bytes(m);
  return {usable == 0 ? 1 : sure_starts_o200k(m, usable), usable};
}

constexpr bool kAvailable = true;

#else

inline BlockStarts piece_starts_cl100k(const unsigned char*) {
  return {1, 0};
}

inline BlockStarts piece_starts_o200k(const unsigned char*) {
  return {1, 0};
}

constexpr bool kAvailable = false;

#endif

}  // namespace block_split
}  // namespace condensa
