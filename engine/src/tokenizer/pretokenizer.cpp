#include "tokenizer/pretokenizer.hpp"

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

unsigned char ascii_lower(unsigned char byte) {
  return byte | 0x20;
}

// '(?:[sS]|[dD]|[mM]|[tT]|[lL][lL]|[vV][eE]|[rR][eE]) at pos, or pos when there is none.
std::size_t contraction_end(const unsigned char* text, std::size_t pos, std::size_t end) {
  if (pos + 1 >= end || text[pos] != '\'')
    return pos;
  const unsigned char first = ascii_lower(text[pos + 1]);
  if (first == 's' || first == 'd' || first == 'm' || first == 't')
    return pos + 2;
  if (pos + 2 >= end)
    return pos;
  const unsigned char second = ascii_lower(text[pos + 2]);
  if ((first == 'l' && second == 'l') || (first == 'v' && second == 'e') ||
      (first == 'r' && second == 'e'))
    return pos + 3;
  return pos;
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
  if (k < end && char_at(text, k, end).cls == CharClass::Lower) {
    while (k < end) {
      const CharInfo c = char_at(text, k, end);
      if (!is_lower_side(c.cls))
        break;
      k += c.len;
    }
    return contraction_end(text, k, end);
  }
  // Backtracking gives the lower-side part the last character of the run that it accepts.
  if (last_lower_side_end != kNoMatch)
    return contraction_end(text, last_lower_side_end, end);
  return kNoMatch;
}

// [upper side]+[lower side]* followed by an optional contraction, from pos.
std::size_t match_upper_word(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t k = pos;
  while (k < end) {
    const CharInfo c = char_at(text, k, end);
    if (!is_upper_side(c.cls))
      break;
    k += c.len;
  }
  if (k == pos)
    return kNoMatch;
  while (k < end) {
    const CharInfo c = char_at(text, k, end);
    if (!is_lower_side(c.cls))
      break;
    k += c.len;
  }
  return contraction_end(text, k, end);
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
  while (k < end) {
    const CharInfo c = char_at(text, k, end);
    if (!is_symbol(c.cls))
      break;
    k += c.len;
  }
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

}  // namespace

std::size_t next_piece_o200k(const unsigned char* text, std::size_t pos, std::size_t end) {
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

std::size_t next_piece_cl100k(const unsigned char* text, std::size_t pos, std::size_t end) {
  std::size_t e = contraction_end(text, pos, end);
  if (e != pos)
    return e;
  const CharInfo first = char_at(text, pos, end);
  const std::size_t after_first = pos + first.len;
  std::size_t letters_from = kNoMatch;
  if (is_prefix(first.cls) && after_first < end && is_letter(char_at(text, after_first, end).cls))
    letters_from = after_first;
  else if (is_letter(first.cls))
    letters_from = pos;
  if (letters_from != kNoMatch) {
    std::size_t k = letters_from;
    while (k < end) {
      const CharInfo c = char_at(text, k, end);
      if (!is_letter(c.cls))
        break;
      k += c.len;
    }
    return k;
  }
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

std::vector<std::string_view> split_pieces(PretokenizerKind kind, std::string_view text) {
  std::vector<std::string_view> pieces;
  for_each_piece(kind, text, [&](const unsigned char* piece, std::size_t len) {
    pieces.emplace_back(reinterpret_cast<const char*>(piece), len);
  });
  return pieces;
}

}  // namespace condensa
