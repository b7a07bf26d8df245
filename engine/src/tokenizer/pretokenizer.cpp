#include "tokenizer/pretokenizer.hpp"

#include <array>

namespace condensa {
namespace {

constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]
bool is_upper_side(CharClass c) {
  return c == CharClass::Upper || c == CharClass::LetterOther || c == CharClass::Mark;
}
// [\p{Ll}\p{Lm}\p{Lo}\p{M}]
bool is_lower_side(CharClass c) {
  return c == CharClass::Lower || c == CharClass::LetterOther || c == CharClass::Mark;
}
bool is_letter(CharClass c) {
  return c == CharClass::Upper || c == CharClass::Lower || c == CharClass::LetterOther;
}
// [^\r\n\p{L}\p{N}]
bool is_prefix(CharClass c) {
  return c == CharClass::Other || c == CharClass::Mark || c == CharClass::Space;
}
// [^\s\p{L}\p{N}]
bool is_symbol(CharClass c) {
  return c == CharClass::Other || c == CharClass::Mark;
}
bool is_space(CharClass c) {
  return c == CharClass::Space || c == CharClass::LineBreak;
}

// Setting bit 0x20 turns an ASCII capital into its small letter without a branch. Other bytes
// change too, but none into a small letter, and the result is only compared with small letters.
unsigned char with_case_bit_set(unsigned char byte) {
  return byte | 0x20;
}

// '(?:[sS]|[dD]|[mM]|[tT]|[lL][lL]|[vV][eE]|[rR][eE]) at pos, or pos when there is none.
std::size_t contraction_end(const unsigned char* text, std::size_t pos, std::size_t end) {
  if (pos + 1 >= end || text[pos] != '\'')
    return pos;
  const unsigned char first = with_case_bit_set(text[pos + 1]);
  if (first == 's' || first == 'd' || first == 'm' || first == 't')
    return pos + 2;
  if (pos + 2 >= end)
    return pos;
  const unsigned char second = with_case_bit_set(text[pos + 2]);
  if ((first == 'l' && second == 'l') || (first == 'v' && second == 'e') ||
      (first == 'r' && second == 'e'))
    return pos + 3;
  return pos;
}

// The end of the run of characters from k that `accepts` takes.
template <typename Accepts>
std::size_t skip_chars(const unsigned char* text, std::size_t k, std::size_t end, Accepts accepts) {
  while (k < end) {
    const CharInfo c = char_at(text, k, end);
    if (!accepts(c.cls))
      break;
    k += c.len;
  }
  return k;
}

// [upper side]*[lower side]+ followed by an optional contraction, from pos.
std::size_t match_cased_word(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos;
  std::size_t last_lower_side_end = kNoMatch;
  while (k < end) {
    const CharInfo c = char_at(text, k, end);
    if (!is_upper_side(c.cls))
      break;
    k += c.len;
    if (is_lower_side(c.cls))
      last_lower_side_end = k;
  }
  if (k < end && char_at(text, k, end).cls == CharClass::Lower)
    return contraction_end(text, skip_chars(text, k, end, is_lower_side), end);
  // Backtracking gives the lower-side part the last character of the run that it accepts.
  if (last_lower_side_end != kNoMatch)
    return contraction_end(text, last_lower_side_end, end);
  return kNoMatch;
}

// [upper side]+[lower side]* followed by an optional contraction, from pos.
std::size_t match_upper_word(const unsigned char* text, std::size_t pos, std::size_t end) {
  const std::size_t k = skip_chars(text, pos, end, is_upper_side);
  if (k == pos)
    return kNoMatch;
  return contraction_end(text, skip_chars(text, k, end, is_lower_side), end);
}

std::size_t match_numbers(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos;
  for (int taken = 0; taken < 3 && k < end; ++taken) {
    const CharInfo c = char_at(text, k, end);
    if (c.cls != CharClass::Number)
      break;
    k += c.len;
  }
  return k;
}

// ` ?[^\s\p{L}\p{N}]+` from pos, then the trailing bytes that `also_trailing` accepts.
template <typename Trailing>
std::size_t match_symbols(const unsigned char* text, std::size_t pos, std::size_t end,
                          Trailing also_trailing) {
  std::size_t k = pos;
  if (text[k] == ' ')
    ++k;
  if (k >= end || !is_symbol(char_at(text, k, end).cls))
    return kNoMatch;
  k = skip_chars(text, k, end, is_symbol);
  while (k < end && also_trailing(text[k]))
    ++k;
  return k;
}

struct SpaceRun {
  std::size_t end;             // end of the maximal white-space run
  std::size_t last_start;      // start of its last character
  std::size_t last_break_end;  // end of its last CR or LF, kNoMatch when it has none
};

SpaceRun scan_space_run(const unsigned char* text, std::size_t pos, std::size_t end) {
  SpaceRun run{pos, pos, kNoMatch};
  while (run.end < end) {
    const CharInfo c = char_at(text, run.end, end);
    if (!is_space(c.cls))
      break;
    run.last_start = run.end;
    run.end += c.len;
    if (c.cls == CharClass::LineBreak)
      run.last_break_end = run.end;
  }
  return run;
}

// ASCII text takes a fast road: each function below gives the piece end when every byte it had to
// look at is ASCII, and kNoMatch when it met a byte of a multi-byte character (or an invalid one),
// which sends the piece down the general road.
enum AsciiFlag : std::uint8_t {
  kAsciiLower = 1,
  kAsciiUpper = 2,
  kAsciiDigit = 4,
  kAsciiSpace = 8,       // tab, VT, FF, space
  kAsciiLineBreak = 16,  // CR, LF
  kAsciiSymbol = 32,     // everything else below 0x80
  kAsciiOther = 64,      // 0x80 and above: not ASCII
};

constexpr std::array<std::uint8_t, 256> make_ascii_flags() {
  std::array<std::uint8_t, 256> flags{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80)
      flags[b] = kAsciiOther;
    else if (b >= 'a' && b <= 'z')
      flags[b] = kAsciiLower;
    else if (b >= 'A' && b <= 'Z')
      flags[b] = kAsciiUpper;
    else if (b >= '0' && b <= '9')
      flags[b] = kAsciiDigit;
    else if (b == '\t' || b == 0x0B || b == 0x0C || b == ' ')
      flags[b] = kAsciiSpace;
    else if (b == '\r' || b == '\n')
      flags[b] = kAsciiLineBreak;
    else
      flags[b] = kAsciiSymbol;
  }
  return flags;
}

constexpr std::array<std::uint8_t, 256> kAsciiFlags = make_ascii_flags();
constexpr std::uint8_t kAsciiLetter = kAsciiLower | kAsciiUpper;
constexpr std::uint8_t kAsciiPrefix = kAsciiSpace | kAsciiSymbol;

// The flags of text[k], with the end of the text reading as a line break (it stops every run and
// is never part of a piece).
std::uint8_t ascii_flags_at(const unsigned char* text, std::size_t k, std::size_t end) {
  return k < end ? kAsciiFlags[text[k]] : std::uint8_t{kAsciiLineBreak};
}

std::size_t skip_ascii(const unsigned char* text, std::size_t k, std::size_t end,
                       std::uint8_t flags) {
  while (k < end && (kAsciiFlags[text[k]] & flags))
    ++k;
  return k;
}

// o200k's two word branches on ASCII letters from `from`: upper-case letters, then lower-case.
std::size_t ascii_word_o200k(const unsigned char* text, std::size_t from, std::size_t end) {
  std::size_t k = skip_ascii(text, from, end, kAsciiUpper);
  std::uint8_t next = ascii_flags_at(text, k, end);
  if (next & kAsciiLower) {
    k = skip_ascii(text, k, end, kAsciiLower);
    next = ascii_flags_at(text, k, end);
  }
  if (next & kAsciiOther)
    return kNoMatch;
  return contraction_end(text, k, end);
}

std::size_t ascii_numbers(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos;
  while (k < end && k - pos < 3 && (kAsciiFlags[text[k]] & kAsciiDigit))
    ++k;
  if (k - pos < 3 && (ascii_flags_at(text, k, end) & kAsciiOther))
    return kNoMatch;
  return k;
}

template <typename Trailing>
std::size_t ascii_symbols(const unsigned char* text, std::size_t from, std::size_t end,
                          Trailing also_trailing) {
  std::size_t k = skip_ascii(text, from, end, kAsciiSymbol);
  if (ascii_flags_at(text, k, end) & kAsciiOther)
    return kNoMatch;
  while (k < end && also_trailing(text[k]))
    ++k;
  return k;
}

struct AsciiSpaceRun {
  std::size_t end;
  std::size_t last_break_end;
};

// The white-space run from pos, or end == kNoMatch when it stops at a non-ASCII byte.
AsciiSpaceRun ascii_space_run(const unsigned char* text, std::size_t pos, std::size_t end) {
  AsciiSpaceRun run{pos, kNoMatch};
  while (run.end < end) {
    const std::uint8_t f = kAsciiFlags[text[run.end]];
    if (f & kAsciiLineBreak)
      run.last_break_end = run.end + 1;
    else if (!(f & kAsciiSpace))
      break;
    ++run.end;
  }
  if (ascii_flags_at(text, run.end, end) & kAsciiOther)
    run.end = kNoMatch;
  return run;
}

// The branches both encodings share after their word branches: numbers, symbols with what may
// trail them, and white space. `run_to_end_first` puts "\s+$" before "\s*[\r\n]".
template <typename Trailing>
std::size_t ascii_rest(const unsigned char* text, std::size_t pos, std::size_t end,
                       std::uint8_t first, std::uint8_t second, Trailing trailing,
                       bool run_to_end_first) {
  if (first & kAsciiDigit)
    return ascii_numbers(text, pos, end);
  if (first & kAsciiSymbol)
    return ascii_symbols(text, pos, end, trailing);
  if (text[pos] == ' ' && (second & kAsciiSymbol))
    return ascii_symbols(text, pos + 1, end, trailing);
  const AsciiSpaceRun run = ascii_space_run(text, pos, end);
  if (run.end == kNoMatch)
    return kNoMatch;
  if (run_to_end_first && run.end == end)
    return end;
  if (run.last_break_end != kNoMatch)
    return run.last_break_end;
  if (run.end == end)
    return end;
  // \s+(?!\S) leaves the last space to the next piece; a single one is a piece of its own.
  return run.end - pos >= 2 ? run.end - 1 : run.end;
}

std::size_t ascii_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end) {
  const std::uint8_t first = kAsciiFlags[text[pos]];
  const std::uint8_t second = ascii_flags_at(text, pos + 1, end);
  if (first & kAsciiLetter)
    return ascii_word_o200k(text, pos, end);
  if (first & kAsciiPrefix) {
    if (second & kAsciiLetter)
      return ascii_word_o200k(text, pos + 1, end);
    if (second & kAsciiOther)
      return kNoMatch;
  }
  return ascii_rest(
      text, pos, end, first, second,
      [](unsigned char b) { return b == '\r' || b == '\n' || b == '/'; }, false);
}

std::size_t ascii_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end) {
  const std::uint8_t first = kAsciiFlags[text[pos]];
  const std::uint8_t second = ascii_flags_at(text, pos + 1, end);
  std::size_t letters_from = kNoMatch;
  if (first & kAsciiLetter) {
    letters_from = pos;
  } else if (first & kAsciiPrefix) {
    if (second & kAsciiLetter)
      letters_from = pos + 1;
    else if (second & kAsciiOther)
      return kNoMatch;
  }
  if (letters_from != kNoMatch) {
    const std::size_t k = skip_ascii(text, letters_from, end, kAsciiLetter);
    return (ascii_flags_at(text, k, end) & kAsciiOther) ? kNoMatch : k;
  }
  return ascii_rest(
      text, pos, end, first, second, [](unsigned char b) { return b == '\r' || b == '\n'; }, true);
}

std::size_t general_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end) {
  const CharInfo first = char_at(text, pos, end);
  const std::size_t after_first = pos + first.len;
  const bool prefix = is_prefix(first.cls) && after_first < end;
  std::size_t e;
  if (prefix && (e = match_cased_word(text, after_first, end)) != kNoMatch)
    return e;
  if ((is_upper_side(first.cls) || is_lower_side(first.cls)) &&
      (e = match_cased_word(text, pos, end)) != kNoMatch)
    return e;
  if (prefix && (e = match_upper_word(text, after_first, end)) != kNoMatch)
    return e;
  if (is_upper_side(first.cls))
    return match_upper_word(text, pos, end);
  if (first.cls == CharClass::Number)
    return match_numbers(text, pos, end);
  e = match_symbols(text, pos, end,
                    [](unsigned char b) { return b == '\r' || b == '\n' || b == '/'; });
  if (e != kNoMatch)
    return e;

  // \s*[\r\n]+ | \s+(?!\S) | \s+
  const SpaceRun run = scan_space_run(text, pos, end);
  if (run.last_break_end != kNoMatch)
    return run.last_break_end;
  if (run.end == end)
    return end;
  if (run.last_start > pos)
    return run.last_start;
  return run.end;
}

std::size_t general_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t e;
  const CharInfo first = char_at(text, pos, end);
  const std::size_t after_first = pos + first.len;
  std::size_t letters_from = kNoMatch;
  if (is_prefix(first.cls) && after_first < end && is_letter(char_at(text, after_first, end).cls))
    letters_from = after_first;
  else if (is_letter(first.cls))
    letters_from = pos;
  if (letters_from != kNoMatch)
    return skip_chars(text, letters_from, end, is_letter);
  if (first.cls == CharClass::Number)
    return match_numbers(text, pos, end);
  e = match_symbols(text, pos, end, [](unsigned char b) { return b == '\r' || b == '\n'; });
  if (e != kNoMatch)
    return e;

  // \s+$ | \s*[\r\n] | \s+(?!\S) | \s
  const SpaceRun run = scan_space_run(text, pos, end);
  if (run.end == end)
    return end;
  if (run.last_break_end != kNoMatch)
    return run.last_break_end;
  if (run.last_start > pos)
    return run.last_start;
  return after_first;
}

}  // namespace

std::size_t next_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end) {
  if (text[pos] < 0x80) {
    const std::size_t e = ascii_piece_o200k(text, pos, end);
    if (e != kNoMatch)
      return e;
  }
  return general_piece_o200k(text, pos, end);
}

std::size_t next_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t e = contraction_end(text, pos, end);
  if (e != pos)
    return e;
  if (text[pos] < 0x80) {
    e = ascii_piece_cl100k(text, pos, end);
    if (e != kNoMatch)
      return e;
  }
  return general_piece_cl100k(text, pos, end);
}

std::vector<std::string_view> split_pieces(PretokenizerKind kind, std::string_view text) {
  std::vector<std::string_view> pieces;
  for_each_piece(kind, text, [&](const unsigned char* piece, std::size_t len) {
    pieces.emplace_back(reinterpret_cast<const char*>(piece), len);
  });
  return pieces;
}

}  // namespace condensa
