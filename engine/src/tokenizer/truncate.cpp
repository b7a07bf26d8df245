/*
 * Cuts text to a token budget or a byte limit, always between UTF-8 characters and preferably at
 * white space. truncate_to_tokens counts the whole text first, and only when that is over budget
 * does it search for a fitting prefix and back up to a space or line feed. find_cut_point looks at
 * bytes alone.
 */
#include "tokenizer/truncate.hpp"

#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return text.size();
  while (index > 0 && is_continuation(text[index]))
    --index;
  return index;
}

std::size_t longest_fitting_prefix(Tokenizer tokenizer, std::string_view text, TokenModel model,
                                   std::uint32_t budget) {
  // lo is 0 or a boundary whose prefix was counted within budget; hi may fall inside a character,
  // as mid is floored each time.
  std::size_t lo = 0;
  std::size_t hi = text.size();
  while (lo < hi) {
    const std::size_t sum = lo + hi;
    // Rounds up: with lo 4 and hi 5, mid is 5; rounding down would give 4 and end the search with
    // 5 untried.
    const std::size_t mid = floor_char_boundary(text, sum / 2 + (sum % 2));
    if (mid == 0 || mid <= lo)
      break;
    if (count_tokens(tokenizer, text.substr(0, mid), model) <= budget)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

}  // namespace

std::string_view truncate_to_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model,
                                    std::uint32_t budget) {
  if (count_tokens(tokenizer, text, model) <= budget)
    return text;
  const std::size_t fitting = longest_fitting_prefix(tokenizer, text, model, budget);
  if (fitting == 0)
    return text.substr(0, 0);
  // A position just after an ASCII byte is always a character boundary.
  for (std::size_t q = fitting; q >= 1; --q) {
    const char before = text[q - 1];
    if (before == '\n' || before == ' ')
      return text.substr(0, q);
  }
  return text.substr(0, fitting);
}

std::size_t find_cut_point(std::string_view text, std::size_t limit) {
  if (limit >= text.size())
    return text.size();
  const std::size_t i = floor_char_boundary(text, limit);
  const std::string_view head = text.substr(0, i);
  // With limit 10, half is 5: a line feed at 6 is taken, one at 5 is not.
  const std::size_t half = limit / 2;
  const std::size_t line_feed = head.rfind('\n');
  if (line_feed != std::string_view::npos && line_feed > half)
    return line_feed;
  const std::size_t space = head.rfind(' ');
  if (space != std::string_view::npos && space > half)
    return space;
  return i;
}

}  // namespace condensa
