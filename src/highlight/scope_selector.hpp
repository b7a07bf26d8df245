#pragma once

// Scope selectors of grammar injections ("L:text.html - (comment | string)"): a comma list of
// alternatives, each with an optional priority prefix (L: before the grammar's own rules, R:
// after), made of space-separated descendant paths, "-" negation, "|" alternatives and
// parentheses.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarovadav2::highlight {

class ScopeSelector {
 public:
  struct Node;

  // True when the scope stack (outermost first) matches.
  bool matches(const std::vector<std::string_view>& scopes) const;

  int priority = 0;  // -1 for L:, 1 for R:, else 0
  std::shared_ptr<const Node> root;
};

// Parses a selector text into its alternatives, in order.
std::vector<ScopeSelector> parse_scope_selectors(std::string_view text);

}  // namespace zarovadav2::highlight
