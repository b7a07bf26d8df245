/*
 * Turns selector text into expression trees and tests them against a stack of scope names. The
 * text is cut into tokens, a recursive-descent parser builds one tree per comma-separated
 * alternative, and matching walks that tree. The parser's methods share one position that only
 * moves forward, and each leaves it at the first token it could not use, which its caller then
 * examines.
 */
#include "highlight/scope_selector.hpp"

namespace zarovadav2::highlight {

// Not holds at most one child, And and Or hold a list, and Path uses only its strings. Nodes are
// const once shared, so copies of a selector can share one tree.
struct ScopeSelector::Node {
  enum class Kind { Path, Not, And, Or } kind = Kind::Path;
  std::vector<std::string> path;  // Path: the descendant scopes, outermost first
  std::vector<std::shared_ptr<const Node>> children;
};

namespace {

using Node = ScopeSelector::Node;

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == ':';
}

// The tokens: "L:" and "R:", words ([\w.:][\w.:-]*) and the single characters , | - ( ).
std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // This test must come before the word test: the letter and the colon are both word characters,
    // so "L:text.html" would otherwise become a single token.
    if ((c == 'L' || c == 'R') && i + 1 < text.size() && text[i + 1] == ':') {
      tokens.emplace_back(text.substr(i, 2));
      i += 2;
    } else if (is_word(c)) {
      std::size_t start = i;
      // A hyphen continues a word but cannot start one: "a-b" is one token, while "a -b" gives
      // "a", "-" and "b".
      while (i < text.size() && (is_word(text[i]) || text[i] == '-'))
        ++i;
      tokens.emplace_back(text.substr(start, i - start));
    } else if (c == ',' || c == '|' || c == '-' || c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      ++i;
    }
  }
  return tokens;
}

bool is_identifier(const std::string* token) {
  if (token == nullptr)
    return false;
  for (char c : *token) {
    if (is_word(c))
      return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  std::vector<ScopeSelector> parse() {
    std::vector<ScopeSelector> result;
    while (token() != nullptr) {
      ScopeSelector selector;
      const std::string* t = token();
      if (t->size() == 2 && (*t)[1] == ':') {
        selector.priority = (*t)[0] == 'R' ? 1 : (*t)[0] == 'L' ? -1 : 0;
        next();
      }
      selector.root = conjunction();
      result.push_back(std::move(selector));
      if (token() == nullptr || *token() != ",")
        break;
      next();
    }
    return result;
  }

 private:
  const std::string* token() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }
  void next() { ++at_; }

  // Returns null without consuming anything when the token cannot start an operand, such as "," or
  // ")"; that is how conjunction() knows to stop.
  std::shared_ptr<const Node> operand() {
    const std::string* t = token();
    if (t != nullptr && *t == "-") {
      next();
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::Not;
      // Negation covers just the next operand, but a path is one operand: "a - b c" becomes a and
      // not (b c). With nothing to negate, the node stays childless and evaluates to false.
      auto negated = operand();
      if (negated)
        node->children.push_back(std::move(negated));
      return node;
    }
    if (t != nullptr && *t == "(") {
      next();
      auto inner = inner_expression();
      if (token() != nullptr && *token() == ")")
        next();
      return inner;
    }
    if (is_identifier(t)) {
      auto node = std::make_shared<Node>();
      do {
        node->path.push_back(*token());
        next();
      } while (is_identifier(token()));
      return node;
    }
    return nullptr;
  }

  std::shared_ptr<const Node> conjunction() {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    while (auto child = operand())
      node->children.push_back(std::move(child));
    return node;
  }

  // Inside parentheses "|" and "," mean the same, and a run of them counts as one separator.
  std::shared_ptr<const Node> inner_expression() {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    while (true) {
      node->children.push_back(conjunction());
      if (token() != nullptr && (*token() == "|" || *token() == ",")) {
        do {
          next();
        } while (token() != nullptr && (*token() == "|" || *token() == ","));
      } else {
        break;
      }
    }
    return node;
  }

  std::vector<std::string> tokens_;
  std::size_t at_ = 0;
};

// A selector matches whole dot-separated parts from the left: "string" matches "string.quoted" but
// not "strings".
bool scope_matches(std::string_view scope, std::string_view selector) {
  if (scope.empty())
    return false;
  return scope == selector || (scope.size() > selector.size() && scope.starts_with(selector) &&
                               scope[selector.size()] == '.');
}

bool path_matches(const std::vector<std::string>& path,
                  const std::vector<std::string_view>& scopes) {
  if (scopes.size() < path.size())
    return false;
  // Index of the first scope still available. Each path element takes the earliest match from
  // here, which leaves the most scopes for the rest: path "a b" on the stack a, x, b moves it from
  // 0 to 1 to 3.
  std::size_t last = 0;
  for (const std::string& selector : path) {
    bool found = false;
    for (std::size_t i = last; i < scopes.size(); ++i) {
      if (scope_matches(scopes[i], selector)) {
        last = i + 1;
        found = true;
        break;
      }
    }
    if (!found)
      return false;
  }
  return true;
}

bool evaluate(const Node& node, const std::vector<std::string_view>& scopes) {
  switch (node.kind) {
    case Node::Kind::Path:
      return path_matches(node.path, scopes);
    case Node::Kind::Not:
      return !node.children.empty() && !evaluate(*node.children[0], scopes);
    // An And without children is true, whereas an Or without children is false.
    case Node::Kind::And:
      for (const auto& child : node.children) {
        if (!evaluate(*child, scopes))
          return false;
      }
      return true;
    case Node::Kind::Or:
      for (const auto& child : node.children) {
        if (evaluate(*child, scopes))
          return true;
      }
      return false;
  }
  return false;
}

}  // namespace

bool ScopeSelector::matches(const std::vector<std::string_view>& scopes) const {
  return root != nullptr && evaluate(*root, scopes);
}

std::vector<ScopeSelector> parse_scope_selectors(std::string_view text) {
  return Parser(tokenize(text)).parse();
}

}  // namespace zarovadav2::highlight
