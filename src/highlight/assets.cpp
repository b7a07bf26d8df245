#include "highlight/assets.hpp"

namespace zarovadav2::highlight {

std::shared_ptr<const SyntaxSet> default_syntax_set() {
  return nullptr;
}

std::shared_ptr<const ThemeSet> default_theme_set() {
  return nullptr;
}

}  // namespace zarovadav2::highlight
