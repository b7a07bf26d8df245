#include "highlight/search/line_start_pattern.hpp"

#include <cctype>
#include <cstring>
#include <vector>

namespace zarovadav2::highlight::search {
namespace {

constexpr std::string_view kStandIn = "\xEF\xBF\xBF";  // U+FFFF
constexpr std::size_t kNone = std::string_view::npos;

// Just past the character class that opens at `at` ('['), or kNone when it does not close. Nested
// classes, escapes and a leading ']' (taken as itself) are passed over.
std::size_t past_class(std::string_view source, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      ++depth;
      if (i + 1 < source.size() && source[i + 1] == '^')
        ++i;
      if (i + 1 < source.size() && source[i + 1] == ']')
        ++i;
    } else if (c == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return kNone;
}

// The starts of the alternatives of the group body that begins at `at`, up to its closing ')'
// (or the pattern's end at depth 0); `close` becomes the index of that ')' (the pattern's size at
// the top). False when the parentheses do not balance.
bool alternatives(std::string_view source, std::size_t at, bool top,
                  std::vector<std::size_t>& starts, std::size_t& close) {
  starts.assign(1, at);
  int depth = 0;
  for (std::size_t i = at; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      std::size_t past = past_class(source, i);
      if (past == kNone)
        return false;
      i = past - 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        close = i;
        return !top;
      }
      --depth;
    } else if (c == '|' && depth == 0) {
      starts.push_back(i + 1);
    }
  }
  close = source.size();
  return top && depth == 0;
}

// Where the body of the group opening at `at` starts, for the groups whose match is their body's:
// "(", "(?:", "(?>", "(?<name>" and "(?i-m:"; kNone for look-arounds, absent and conditional
// groups.
std::size_t group_body(std::string_view source, std::size_t at) {
  if (source.compare(at, 2, "(?") != 0)
    return at + 1;
  std::size_t i = at + 2;
  if (i >= source.size())
    return kNone;
  if (source[i] == ':' || source[i] == '>')
    return i + 1;
  if (source[i] == '<' && i + 1 < source.size() &&
      (std::isalpha(static_cast<unsigned char>(source[i + 1])) || source[i + 1] == '_')) {
    std::size_t end = source.find('>', i);
    return end == kNone ? kNone : end + 1;
  }
  while (i < source.size() && std::strchr("imx-", source[i]) != nullptr && source[i] != '\0')
    ++i;
  return i > at + 2 && i < source.size() && source[i] == ':' ? i + 1 : kNone;
}

// Just past an option setting "(?i)" / "(?-i)" at `at`, or `at` when there is none.
std::size_t past_option_setting(std::string_view source, std::size_t at) {
  if (source.compare(at, 2, "(?") != 0)
    return at;
  std::size_t i = at + 2;
  while (i < source.size() && source[i] != '\0' && std::strchr("imx-", source[i]) != nullptr)
    ++i;
  return i > at + 2 && i < source.size() && source[i] == ')' ? i + 1 : at;
}

bool opens_at_line_start(std::string_view source, std::size_t at, int depth);

bool all_open_at_line_start(std::string_view source, std::size_t at, bool top, int depth,
                            std::size_t& close) {
  std::vector<std::size_t> starts;
  if (depth > 16 || !alternatives(source, at, top, starts, close))
    return false;
  for (std::size_t start : starts) {
    if (!opens_at_line_start(source, start, depth + 1))
      return false;
  }
  return true;
}

// Whether the alternative starting at `at` opens with a line-start anchor that it cannot skip.
bool opens_at_line_start(std::string_view source, std::size_t at, int depth) {
  for (std::size_t past = past_option_setting(source, at); past != at;
       past = past_option_setting(source, at))
    at = past;
  std::size_t next = kNone;
  if (source.compare(at, 1, "^") == 0) {
    next = at + 1;
  } else if (source.compare(at, 2, "\\G") == 0 || source.compare(at, 2, "\\A") == 0) {
    next = at + 2;
  } else if (source.compare(at, kStandIn.size(), kStandIn) == 0) {
    next = at + kStandIn.size();
  } else if (source.compare(at, 1, "\\") == 0 &&
             source.compare(at + 1, kStandIn.size(), kStandIn) == 0) {
    next = at + 1 + kStandIn.size();
  } else if (source.compare(at, 1, "(") == 0) {
    std::size_t body = group_body(source, at);
    std::size_t close = kNone;
    if (body == kNone || !all_open_at_line_start(source, body, false, depth, close))
      return false;
    next = close + 1;
  } else {
    return false;
  }
  return next >= source.size() || std::strchr("?*+{", source[next]) == nullptr ||
         source[next] == '\0';
}

}  // namespace

bool starts_at_line_start(std::string_view source) {
  if (source.find("(?#") != kNone)
    return false;
  for (std::size_t at = source.find("(?"); at != kNone; at = source.find("(?", at + 1)) {
    for (std::size_t j = at + 2;
         j < source.size() && source[j] != '\0' && std::strchr("imx-", source[j]) != nullptr; ++j) {
      if (source[j] == 'x')
        return false;
    }
  }
  std::size_t close = 0;
  return all_open_at_line_start(source, 0, true, 0, close);
}

}  // namespace zarovadav2::highlight::search
