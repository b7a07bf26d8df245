/*
 * Reads pattern text from left to right, stepping over escapes, quotes and classes so that only
 * characters with syntactic meaning count. `class_end` and `flag_groups_end` find where a part
 * stops, and `edge_word_boundary_form` builds on the flag and alternation readings to take `\b`
 * off the ends of a pattern.
 */
#include "security/pattern_syntax.hpp"

#include <cctype>
#include <string>

namespace condensa {

// For `[^]a]x` the result is 5. A trailing backslash can push `i` past the end, which ends the
// loop and gives npos.
std::size_t class_end(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (i < pattern.size() && pattern[i] == '^')
    ++i;
  // A ']' right after the opening bracket is a member, not the end of the class.
  if (i < pattern.size() && pattern[i] == ']')
    ++i;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const std::size_t close = pattern.find(":]", i + 2);
      if (close != std::string_view::npos) {
        i = close + 2;
        continue;
      }
    }
    if (c == ']')
      return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

bool has_top_level_alternation(std::string_view pattern) {
  int depth = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
        const std::size_t close = pattern.find("\\E", i + 2);
        // An unclosed quote makes the rest literal, so no later '|' can count.
        if (close == std::string_view::npos)
          return false;
        i = close + 2;
        continue;
      }
      i += 2;
      continue;
    }
    if (c == '[') {
      const std::size_t end = class_end(pattern, i);
      if (end == std::string_view::npos)
        return true;  // not a pattern we understand: claim nothing
      i = end;
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
    else if (c == '|' && depth <= 0)
      return true;
    ++i;
  }
  return false;
}

// `(?i)(?s-m)abc` gives 10. `(?i:abc)` gives 0 and leaves the flag alone, because its group holds
// more than flags. `(?-i)` sets it too.
std::size_t flag_groups_end(std::string_view pattern, bool& case_insensitive) {
  std::size_t i = 0;
  while (pattern.substr(i, 2) == "(?") {
    std::size_t j = i + 2;
    while (j < pattern.size() &&
           (std::isalpha(static_cast<unsigned char>(pattern[j])) != 0 || pattern[j] == '-'))
      ++j;
    if (j >= pattern.size() || pattern[j] != ')')
      break;
    if (pattern.substr(i + 2, j - i - 2).find('i') != std::string_view::npos)
      case_insensitive = true;
    i = j + 1;
  }
  return i;
}

std::optional<Pattern::BeyondAsciiForm> edge_word_boundary_form(std::string_view pattern) {
  // Inside a quote `\b` is plain text, and with a top-level '|' an edge `\b` belongs to one branch
  // only, so neither can be moved out.
  if (pattern.find("\\Q") != std::string_view::npos || has_top_level_alternation(pattern))
    return std::nullopt;
  bool case_insensitive = false;
  const std::size_t flags_end = flag_groups_end(pattern, case_insensitive);
  Pattern::BeyondAsciiForm form;
  std::string_view rest = pattern.substr(flags_end);
  if (rest.substr(0, 2) == "\\b") {
    form.boundaries.at_start = true;
    rest.remove_prefix(2);
  }
  // A final `\b` is a boundary only when its backslash is not itself escaped.
  if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "\\b") {
    // In `foo\b` one backslash precedes the b, an odd count, so it is a boundary; in `foo\\b`
    // there are two, an escaped backslash and a plain b.
    std::size_t backslashes = 0;
    while (backslashes < rest.size() - 1 && rest[rest.size() - 2 - backslashes] == '\\')
      ++backslashes;
    if (backslashes % 2 == 1) {
      form.boundaries.at_end = true;
      rest.remove_suffix(2);
    }
  }
  if (!form.boundaries.at_start && !form.boundaries.at_end)
    return std::nullopt;
  // `(?i)\bkey\b` becomes `(?i)key` with both boundaries set.
  form.text = std::string(pattern.substr(0, flags_end)) + std::string(rest);
  return form;
}

}  // namespace condensa
