/*
 * Picks the index of the grammar for a file by trying weaker and weaker hints and returning at the
 * first one the set can answer. Both tables lead to display names, not indexes, so a name the set
 * lacks does not end the search: the next hint gets its turn.
 */
#include "highlight/grammar_choice.hpp"

#include <utility>

namespace zarovadav2::highlight {
namespace {

constexpr std::pair<std::string_view, std::string_view> kExtensionNames[] = {
    {"md", "Markdown"}, {"yml", "YAML"}, {"yaml", "YAML"}, {"htm", "HTML"},
    {"html", "HTML"},   {"xml", "XML"},  {"toml", "TOML"}, {"json", "JSON"},
};

constexpr std::pair<std::string_view, std::string_view> kFileNames[] = {
    {"Cargo.lock", "TOML"},
    {"Dockerfile", "Dockerfile"},
    {".gitignore", "Git Ignore"},
};

}  // namespace

std::size_t choose_grammar(const GrammarSet& grammars, std::string_view file_name,
                           std::string_view extension) {
  if (std::optional<std::size_t> found = grammars.find_by_extension(extension))
    return *found;
  for (const auto& [from, name] : kExtensionNames) {
    if (extension == from) {
      if (std::optional<std::size_t> found = grammars.find_by_name(name))
        return *found;
    }
  }
  for (const auto& [from, name] : kFileNames) {
    if (file_name == from) {
      if (std::optional<std::size_t> found = grammars.find_by_name(name))
        return *found;
    }
  }
  // A set without that name yields index 0, which is valid just for a non-empty set.
  return grammars.find_by_name("Plain Text").value_or(0);
}

}  // namespace zarovadav2::highlight
