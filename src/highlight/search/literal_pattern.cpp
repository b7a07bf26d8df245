#include "highlight/search/literal_pattern.hpp"

#include <cstring>

namespace zarovadav2::highlight::search {
namespace {

// The literal text of `source`, every character of which stands for itself; none otherwise.
std::optional<std::string> plain_text_of(std::string_view source) {
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto c = static_cast<unsigned char>(source[i]);
    if (c == '\\') {
      if (i + 1 == source.size())
        return std::nullopt;
      // Only punctuation that no syntax gives a meaning behind a backslash (\< and \` can be
      // anchors).
      auto escaped = static_cast<unsigned char>(source[++i]);
      if (escaped == 0 || std::strchr("\\.^$|()[]{}*+?#/-,;:=!&%@~_ ", escaped) == nullptr)
        return std::nullopt;
      text += static_cast<char>(escaped);
    } else if (c < 0x20 || c == 0x7F || std::strchr(".^$|()[]{}*+?#", c) != nullptr) {
      return std::nullopt;
    } else {
      text += static_cast<char>(c);
    }
  }
  if (text.empty())
    return std::nullopt;
  return text;
}

}  // namespace

std::optional<LiteralPattern> literal_pattern_of(std::string_view source) {
  bool look_ahead = false;
  if (source.starts_with("(?=") && source.ends_with(")")) {
    look_ahead = true;
    source = source.substr(3, source.size() - 4);
  }
  std::optional<std::string> text = plain_text_of(source);
  if (!text)
    return std::nullopt;
  return LiteralPattern{std::move(*text), look_ahead};
}

}  // namespace zarovadav2::highlight::search
