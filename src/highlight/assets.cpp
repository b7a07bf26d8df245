/*
 * Wraps references to the built-in sets in shared pointers whose deleter does nothing, so dropping
 * the last handle destroys nothing.
 */
#include "highlight/assets.hpp"

#include "highlight/grammar_set.hpp"

namespace zarovadav2::highlight {

std::shared_ptr<const GrammarSet> default_syntax_set() {
  return std::shared_ptr<const GrammarSet>(&builtin_grammar_set(), [](const GrammarSet*) {});
}

std::shared_ptr<const ThemeSet> default_theme_set() {
  return std::shared_ptr<const ThemeSet>(&builtin_theme_set(), [](const ThemeSet*) {});
}

}  // namespace zarovadav2::highlight
