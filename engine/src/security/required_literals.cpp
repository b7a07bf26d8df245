#include "security/required_literals.hpp"

#include <algorithm>
#include <cctype>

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

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The offset just past a character class starting at `open` ('['), or npos when it has no end.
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

// Leading groups such as "(?i)" or "(?s-m)" that only set flags.
std::size_t skip_flag_groups(std::string_view pattern, bool& case_insensitive) {
  std::size_t i = 0;
  while (pattern.substr(i, 2) == "(?") {
    std::size_t j = i + 2;
    while (j < pattern.size() &&
           (std::isalpha(static_cast<unsigned char>(pattern[j])) != 0 || pattern[j] == '-'))
      ++j;
    if (j >= pattern.size() || pattern[j] != ')')
      break;
    // Any mention of the flag counts: case-insensitive texts also cover the exact ones.
    if (pattern.substr(i + 2, j - i - 2).find('i') != std::string_view::npos)
      case_insensitive = true;
    i = j + 1;
  }
  return i;
}

}  // namespace

std::optional<RequiredLiterals> required_literals(std::string_view pattern) {
  if (has_top_level_alternation(pattern))
    return std::nullopt;
  RequiredLiterals result;
  std::size_t i = skip_flag_groups(pattern, result.case_insensitive);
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
