#include "security/required_literals.hpp"

#include <algorithm>
#include <cctype>

#include "condensa/text.hpp"
#include "security/pattern_syntax.hpp"

namespace condensa {
namespace {

// More alternatives than this cost more to search for than they save.
constexpr std::size_t kMaximumAlternatives = 16;
constexpr std::size_t kMaximumClassMembers = 4;

bool is_printable_ascii(char c) {
  return c >= 0x20 && c <= 0x7E;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The members of a small class of printable ASCII, or nothing.
std::optional<std::string> small_class_members(std::string_view body) {
  std::string members;
  std::size_t i = 0;
  if (!body.empty() && body[0] == '^')
    return std::nullopt;
  while (i < body.size()) {
    char first = body[i];
    if (first == '\\') {
      if (i + 1 >= body.size() || is_ascii_alnum(body[i + 1]) || !is_printable_ascii(body[i + 1]))
        return std::nullopt;
      first = body[i + 1];
      i += 2;
    } else if (first == '[' && i + 1 < body.size() && body[i + 1] == ':') {
      return std::nullopt;
    } else if (!is_printable_ascii(first)) {
      return std::nullopt;
    } else {
      ++i;
    }
    char last = first;
    if (i + 1 < body.size() && body[i] == '-') {
      last = body[i + 1];
      if (last == '\\' || last == '[' || !is_printable_ascii(last) || last < first)
        return std::nullopt;
      i += 2;
    }
    for (int c = first; c <= last; ++c) {
      members.push_back(static_cast<char>(c));
      if (members.size() > kMaximumClassMembers)
        return std::nullopt;
    }
  }
  if (members.empty())
    return std::nullopt;
  return members;
}

// One step of the literal start: the characters that one position of every match may hold, or
// a zero-width assertion (an empty set), with the offset after it. Nothing when the next item is
// not one of those.
struct Item {
  std::string members;  // empty: a zero-width assertion
  std::size_t next = 0;
};

std::optional<Item> next_item(std::string_view pattern, std::size_t i) {
  const char c = pattern[i];
  if (c == '^' || c == '$')
    return Item{"", i + 1};
  if (c == '\\') {
    if (i + 1 >= pattern.size())
      return std::nullopt;
    const char escaped = pattern[i + 1];
    if (escaped == 'b' || escaped == 'B' || escaped == 'A' || escaped == 'z')
      return Item{"", i + 2};
    if (is_ascii_alnum(escaped) || !is_printable_ascii(escaped))
      return std::nullopt;
    return Item{std::string(1, escaped), i + 2};
  }
  if (c == '[') {
    const std::size_t end = class_end(pattern, i);
    if (end == std::string_view::npos)
      return std::nullopt;
    std::optional<std::string> members = small_class_members(pattern.substr(i + 1, end - i - 2));
    if (!members)
      return std::nullopt;
    return Item{*members, end};
  }
  static constexpr std::string_view kMeta = "().|*+?{}]";
  if (!is_printable_ascii(c) || kMeta.find(c) != std::string_view::npos)
    return std::nullopt;
  return Item{std::string(1, c), i + 1};
}

}  // namespace

std::optional<RequiredLiterals> required_literals(std::string_view pattern) {
  if (has_top_level_alternation(pattern))
    return std::nullopt;
  RequiredLiterals result;
  // Any mention of the flag counts: case-insensitive texts also cover the exact ones.
  std::size_t i = flag_groups_end(pattern, result.case_insensitive);
  std::vector<std::string> texts = {""};
  while (i < pattern.size()) {
    std::optional<Item> item = next_item(pattern, i);
    if (!item)
      break;
    const char after = item->next < pattern.size() ? pattern[item->next] : '\0';
    // A repeated item may be absent or run on, so it cannot join the texts; only "one or more"
    // still puts one of its characters here.
    const bool optional = after == '?' || after == '*' || after == '{';
    if (optional)
      break;
    if (!item->members.empty()) {
      std::string members = item->members;
      if (result.case_insensitive) {
        for (char& m : members)
          m = ascii_lower(m);
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
      }
      if (texts.size() * members.size() > kMaximumAlternatives)
        break;
      std::vector<std::string> longer;
      for (const std::string& text : texts) {
        for (const char m : members)
          longer.push_back(text + m);
      }
      texts = std::move(longer);
    }
    i = item->next;
    if (after == '+')
      break;
  }
  if (texts.front().size() < kMinimumRequiredLiteral)
    return std::nullopt;
  result.alternatives = std::move(texts);
  return result;
}

}  // namespace condensa
