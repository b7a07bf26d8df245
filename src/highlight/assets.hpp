#pragma once

// The highlighter's built-in sets as the window launch hands them to the window: shared handles
// of the process-wide `builtin_grammar_set()` and `builtin_theme_set()`, which are never
// destroyed (the handles own nothing). The first call builds the sets' tables; grammars are
// parsed later, on first use. Any thread.

#include <memory>

namespace zarovadav2::highlight {

class GrammarSet;
class ThemeSet;

std::shared_ptr<const GrammarSet> default_syntax_set();
std::shared_ptr<const ThemeSet> default_theme_set();

}  // namespace zarovadav2::highlight
