/*
 * Turns a TextMate JSON theme into a trie keyed by the dotted parts of scope names, and looks up
 * styles in it. Parsing flattens the settings entries into one record per selector, sorts the
 * records, folds those with an empty scope into the defaults and inserts the rest. The sort order
 * matters: a new trie node copies its parent's rules, so shorter scopes must go in before longer
 * ones. A lookup walks the innermost scope down the trie, ranks the rules at the node reached and
 * takes the first whose parent selectors fit the enclosing scopes.
 */
#include "highlight/theme.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/ascii.hpp"

namespace zarovadav2::highlight {
namespace {

// One selector of a settings entry. Selectors from the same entry share `index`, the entry's
// position in the array, which breaks ties so that later entries overwrite earlier ones.
struct ParsedRule {
  std::string scope;
  std::vector<std::string> parent_scopes;  // innermost first
  bool has_parent_scopes = false;
  std::size_t index = 0;
  int font_style = kFontStyleNotSet;
  std::optional<Colour> foreground;
  std::optional<Colour> background;
};

using support::hex_value;

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa"; anything else is no colour.
std::optional<Colour> parse_colour(const std::string& text) {
  std::size_t n = text.size();
  if (n < 4 || text[0] != '#' || (n != 4 && n != 5 && n != 7 && n != 9))
    return std::nullopt;
  for (std::size_t i = 1; i < n; ++i) {
    if (hex_value(text[i]) < 0)
      return std::nullopt;
  }
  auto channel = [&](std::size_t i, bool short_form) {
    // A short digit is doubled by the factor 17: f gives 15 * 17 = 255, as ff does.
    return short_form ? hex_value(text[i]) * 17 : hex_value(text[i]) * 16 + hex_value(text[i + 1]);
  };
  bool short_form = n <= 5;
  std::size_t step = short_form ? 1 : 2;
  Colour r = channel(1, short_form);
  Colour g = channel(1 + step, short_form);
  Colour b = channel(1 + 2 * step, short_form);
  Colour a = (n == 5 || n == 9) ? channel(1 + 3 * step, short_form) : 255;
  // Alpha comes last in the text but goes in the top byte: "#11223380" becomes 0x80112233.
  return (a << 24) | (r << 16) | (g << 8) | b;
}

std::string trim(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

// Empty parts are kept and the result has at least one part, even for empty text, so callers may
// take back() unchecked.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos)
      return parts;
    start = at + 1;
  }
}

// Orders rules of the same scope. Those without parent selectors come first, because Theme::insert
// fills the gaps of a rule with parents from the plain rule already at the node.
int compare_scopes(const ParsedRule& a, const ParsedRule& b) {
  if (a.has_parent_scopes != b.has_parent_scopes)
    return a.has_parent_scopes ? 1 : -1;
  if (a.parent_scopes.size() != b.parent_scopes.size())
    return a.parent_scopes.size() < b.parent_scopes.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.parent_scopes.size(); ++i) {
    int r = a.parent_scopes[i].compare(b.parent_scopes[i]);
    if (r != 0)
      return r;
  }
  return 0;
}

// Matches whole dotted parts only: the pattern "string" takes "string" and "string.quoted" but not
// "strings".
bool matches_scope(std::string_view scope, std::string_view pattern) {
  return scope == pattern || (scope.size() > pattern.size() && scope.starts_with(pattern) &&
                              scope[pattern.size()] == '.');
}

bool parents_match(const ScopePath* path, const ThemeRule& rule) {
  if (!rule.has_parent_scopes)
    return true;
  // Walks outwards from the nearest parent, moving to the next selector only on a match, so
  // unrelated scopes may lie in between, but the selectors must be met in order.
  std::size_t index = 0;
  for (; path != nullptr; path = path->parent) {
    if (matches_scope(path->scope, rule.parent_scopes[index])) {
      if (++index == rule.parent_scopes.size())
        return true;
    }
  }
  return false;
}

// More specific first: deeper scope, then more parent selectors, then longer ones.
bool more_specific(const ThemeRule* a, const ThemeRule* b) {
  if (a->scope_depth != b->scope_depth)
    return a->scope_depth > b->scope_depth;
  std::size_t na = a->parent_scopes.size();
  std::size_t nb = b->parent_scopes.size();
  if (na == nb) {
    for (std::size_t i = 0; i < na; ++i) {
      if (a->parent_scopes[i].size() != b->parent_scopes[i].size())
        return a->parent_scopes[i].size() > b->parent_scopes[i].size();
    }
  }
  // Equal counts give false here, which leaves the two rules tied.
  return na > nb;
}

void accept_overwrite(ThemeRule& rule, const ThemeRule& incoming) {
  // Unset values leave the rule as it was, but the depth still rises. A rule copied from a parent
  // node keeps its smaller depth until it is overwritten here, and so ranks below rules written
  // for the longer scope.
  rule.scope_depth = std::max(rule.scope_depth, incoming.scope_depth);
  if (incoming.font_style != kFontStyleNotSet)
    rule.font_style = incoming.font_style;
  if (incoming.foreground != 0)
    rule.foreground = incoming.foreground;
  if (incoming.background != 0)
    rule.background = incoming.background;
}

}  // namespace

// Uses up one dotted part per call, with `depth` counting those already used: "string.quoted" goes
// through the child "string" and ends at its child "quoted" with depth 2.
void Theme::insert(Node& node, int depth, std::string_view scope, const ThemeRule& rule) {
  if (scope.empty()) {
    ThemeRule incoming = rule;
    incoming.scope_depth = depth;
    if (!rule.has_parent_scopes) {
      accept_overwrite(node.main, incoming);
      return;
    }
    // The same parent selectors may already be here, from an earlier entry or copied from the
    // parent node; they are overwritten in place rather than listed twice.
    for (ThemeRule& existing : node.with_parents) {
      if (existing.parent_scopes == rule.parent_scopes) {
        accept_overwrite(existing, incoming);
        return;
      }
    }
    // A lookup returns a single rule, so whatever this one leaves unset is taken from the plain
    // rule now, while inserting.
    if (incoming.font_style == kFontStyleNotSet)
      incoming.font_style = node.main.font_style;
    if (incoming.foreground == 0)
      incoming.foreground = node.main.foreground;
    if (incoming.background == 0)
      incoming.background = node.main.background;
    node.with_parents.push_back(std::move(incoming));
    return;
  }
  std::size_t dot = scope.find('.');
  std::string_view head = scope.substr(0, dot);
  std::string_view tail =
      dot == std::string_view::npos ? std::string_view() : scope.substr(dot + 1);
  auto found = node.children.find(head);
  if (found == node.children.end()) {
    auto child = std::make_unique<Node>();
    // The child starts with all that applies to the shorter scope. The copy is taken once, so
    // rules for the shorter scope must already be in; the sort ensures it, as a prefix sorts
    // before any longer string.
    child->main = node.main;
    child->with_parents = node.with_parents;
    found = node.children.emplace(std::string(head), std::move(child)).first;
  }
  insert(*found->second, depth + 1, tail, rule);
}

support::Result<Theme> Theme::parse(std::string_view json_text) {
  // With exceptions turned off, malformed JSON comes back as a discarded value.
  nlohmann::json raw = nlohmann::json::parse(json_text, nullptr, false);
  if (raw.is_discarded() || !raw.is_object())
    return support::Error("Theme is not a JSON object");
  Theme theme;
  if (raw.contains("name") && raw["name"].is_string())
    theme.name_ = raw["name"].get<std::string>();
  std::vector<ParsedRule> rules;
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const nlohmann::json& settings =
      raw.contains("settings") ? raw["settings"] : raw.value("tokenColors", nlohmann::json());
  if (settings.is_array()) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
      const nlohmann::json& entry = settings[i];
      if (!entry.is_object() || !entry.contains("settings") || !entry["settings"].is_object())
        continue;
      std::vector<std::string> scopes;
      const nlohmann::json* scope = entry.contains("scope") ? &entry["scope"] : nullptr;
      if (scope != nullptr && scope->is_string()) {
        std::string text = scope->get<std::string>();
        // Outer commas are dropped so that they make no empty selectors: ",a,b," is read as "a,b".
        std::size_t first = text.find_first_not_of(',');
        text = first == std::string::npos ? std::string() : text.substr(first);
        while (!text.empty() && text.back() == ',')
          text.pop_back();
        scopes = split(text, ',');
      } else if (scope != nullptr && scope->is_array()) {
        for (const nlohmann::json& item : *scope) {
          if (item.is_string())
            scopes.push_back(item.get<std::string>());
        }
      } else {
        // An entry without a usable scope gets the empty selector, which feeds the defaults.
        scopes.push_back("");
      }
      const nlohmann::json& values = entry["settings"];
      int font_style = kFontStyleNotSet;
      if (values.contains("fontStyle") && values["fontStyle"].is_string()) {
        // A font style that is present but names no known word means "none", which overrides an
        // inherited style, unlike a missing one. "bold italic" gives 2 | 1 = 3.
        font_style = kFontStyleNone;
        for (const std::string& word : split(values["fontStyle"].get<std::string>(), ' ')) {
          if (word == "italic")
            font_style |= kFontStyleItalic;
          else if (word == "bold")
            font_style |= kFontStyleBold;
          else if (word == "underline")
            font_style |= kFontStyleUnderline;
          else if (word == "strikethrough")
            font_style |= kFontStyleStrikethrough;
        }
      }
      auto colour = [&](const char* key) -> std::optional<Colour> {
        if (!values.contains(key) || !values[key].is_string())
          return std::nullopt;
        return parse_colour(values[key].get<std::string>());
      };
      for (const std::string& selector : scopes) {
        std::vector<std::string> segments = split(trim(selector), ' ');
        ParsedRule rule;
        // The last segment is the scope itself and the others are its parents, reversed to
        // innermost first: "text.html meta.tag string" gives "string" with parents "meta.tag",
        // "text.html".
        rule.scope = segments.back();
        if (segments.size() > 1) {
          rule.has_parent_scopes = true;
          rule.parent_scopes.assign(segments.rbegin() + 1, segments.rend());
        }
        rule.index = i;
        rule.font_style = font_style;
        rule.foreground = colour("foreground");
        rule.background = colour("background");
        rules.push_back(std::move(rule));
      }
    }
  }
  // Sorting by scope puts empty scopes first and prefixes before longer names; then plain rules
  // precede those with parents, and the entry order decides last.
  std::stable_sort(rules.begin(), rules.end(), [](const ParsedRule& a, const ParsedRule& b) {
    int r = a.scope.compare(b.scope);
    if (r != 0)
      return r < 0;
    r = compare_scopes(a, b);
    if (r != 0)
      return r < 0;
    return a.index < b.index;
  });
  std::size_t first = 0;
  theme.defaults_ = Style{};
  while (first < rules.size() && rules[first].scope.empty()) {
    const ParsedRule& rule = rules[first++];
    if (rule.font_style != kFontStyleNotSet)
      theme.defaults_.font_style = rule.font_style;
    if (rule.foreground)
      theme.defaults_.foreground = *rule.foreground;
    if (rule.background)
      theme.defaults_.background = *rule.background;
  }
  // Only non-empty scopes are inserted, so the root's own rule stays unset and a scope unknown to
  // the theme changes nothing.
  theme.root_ = std::make_shared<Node>();
  for (std::size_t i = first; i < rules.size(); ++i) {
    ThemeRule rule;
    rule.parent_scopes = rules[i].parent_scopes;
    rule.has_parent_scopes = rules[i].has_parent_scopes;
    rule.font_style = rules[i].font_style;
    rule.foreground = rules[i].foreground.value_or(0);
    rule.background = rules[i].background.value_or(0);
    theme.insert(*theme.root_, 0, rules[i].scope, rule);
  }
  return theme;
}

const ThemeRule* Theme::match(const ScopePath& path) const {
  const Node* node = root_.get();
  std::string_view scope = path.scope;
  // Stops at the deepest node known: with only "string.quoted" in the theme,
  // "string.quoted.double" ends at "quoted".
  while (!scope.empty()) {
    std::size_t dot = scope.find('.');
    auto found = node->children.find(scope.substr(0, dot));
    if (found == node->children.end())
      break;
    node = found->second.get();
    scope = dot == std::string_view::npos ? std::string_view() : scope.substr(dot + 1);
  }
  const ThemeRule* candidates[64];
  std::size_t count = 0;
  candidates[count++] = &node->main;
  for (const ThemeRule& rule : node->with_parents) {
    if (count == 64)
      break;
    candidates[count++] = &rule;
  }
  // A few candidates: an insertion sort keeps their order on ties, as a stable sort would, and
  // allocates nothing.
  for (std::size_t i = 1; i < count; ++i) {
    const ThemeRule* moved = candidates[i];
    std::size_t j = i;
    for (; j > 0 && more_specific(moved, candidates[j - 1]); --j)
      candidates[j] = candidates[j - 1];
    candidates[j] = moved;
  }
  // The plain rule has no parent selectors and fits any path, so it is the fallback once the more
  // specific candidates have failed.
  for (std::size_t i = 0; i < count; ++i) {
    if (parents_match(path.parent, *candidates[i]))
      return candidates[i];
  }
  return nullptr;
}

// Properties the rule leaves unset come through from the parent's style. The theme's defaults are
// not consulted here, so they count only if the caller passes them in at the outermost scope.
Style Theme::style_for(const ScopePath& path, const Style& parent_style) const {
  Style style = parent_style;
  const ThemeRule* rule = match(path);
  if (rule == nullptr)
    return style;
  if (rule->font_style != kFontStyleNotSet)
    style.font_style = rule->font_style;
  if (rule->foreground != 0)
    style.foreground = rule->foreground;
  if (rule->background != 0)
    style.background = rule->background;
  return style;
}

}  // namespace zarovadav2::highlight
