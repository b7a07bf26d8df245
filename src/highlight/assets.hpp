#pragma once

#include <memory>

namespace zarovadav2::highlight {

// The highlighter's grammar and theme sets (defined with the highlighter).
struct SyntaxSet;
struct ThemeSet;

// The built-in sets, built once on first use and shared read-only from then on, from any
// thread. Null while this build carries no highlighter: previews are then laid out plain.
std::shared_ptr<const SyntaxSet> default_syntax_set();
std::shared_ptr<const ThemeSet> default_theme_set();

}  // namespace zarovadav2::highlight
