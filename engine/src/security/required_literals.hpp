#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

// Texts of which every match of a pattern holds at least one, read off the literal start of the
// pattern: its first plain characters, escaped punctuation and small character classes (each
// class member giving one more alternative), after any leading flag groups and zero-width
// assertions. Only printable ASCII is taken. Under a case-insensitive flag the texts are in lower
// case and stand for every ASCII letter case.
struct RequiredLiterals {
  std::vector<std::string> alternatives;
  bool case_insensitive = false;
};

// Nothing when the pattern has a top-level alternation or its literal start is shorter than
// `kMinimumRequiredLiteral` characters: a search for it would not narrow anything.
inline constexpr std::size_t kMinimumRequiredLiteral = 3;
std::optional<RequiredLiterals> required_literals(std::string_view pattern);

}  // namespace condensa
