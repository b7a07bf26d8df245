#pragma once

// A TextMate highlighting theme: scope selectors (descendant selectors such as "meta.tag string",
// comma lists) with a foreground, a background and a font style each. The most specific rule wins
// for a scope: the deepest match of its dotted name first, then the rule with more and longer
// parent selectors, then the rule written last. Read-only once made; share it freely.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace zarovadav2::highlight {

enum FontStyle : int {
  kFontStyleNotSet = -1,
  kFontStyleNone = 0,
  kFontStyleItalic = 1,
  kFontStyleBold = 2,
  kFontStyleUnderline = 4,
  kFontStyleStrikethrough = 8,
};

// A colour as 0xRRGGBB with the alpha in the top byte; 0 means "not set".
using Colour = std::uint32_t;

struct Style {
  Colour foreground = 0xff000000;
  Colour background = 0xffffffff;
  int font_style = kFontStyleNone;
  bool italic() const { return (font_style & kFontStyleItalic) != 0; }
  bool bold() const { return (font_style & kFontStyleBold) != 0; }
  bool underline() const { return (font_style & kFontStyleUnderline) != 0; }
  bool operator==(const Style&) const = default;
};

// One scope of a scope stack, innermost last; `parent` is null at the root.
struct ScopePath {
  std::string_view scope;
  const ScopePath* parent = nullptr;
};

struct ThemeRule {
  int scope_depth = 0;
  std::vector<std::string> parent_scopes;  // innermost first; empty: no parent selector
  bool has_parent_scopes = false;
  int font_style = kFontStyleNotSet;
  Colour foreground = 0;
  Colour background = 0;
};

class Theme {
 public:
  // Reads a theme in the TextMate JSON form ({"name", "settings": [...]}).
  static support::Result<Theme> parse(std::string_view json_text);

  const std::string& name() const { return name_; }
  const Style& defaults() const { return defaults_; }

  // The rule for the innermost scope of `path` given its parents, or null.
  const ThemeRule* match(const ScopePath& path) const;

  // The style of `path`'s innermost scope, given the style of its parent path.
  Style style_for(const ScopePath& path, const Style& parent_style) const;

 private:
  struct Node {
    ThemeRule main;
    std::vector<ThemeRule> with_parents;
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
  };
  void insert(Node& node, int depth, std::string_view scope, const ThemeRule& rule);

  std::string name_;
  Style defaults_;
  std::shared_ptr<Node> root_;
};

}  // namespace zarovadav2::highlight
