#pragma once

// Which grammar highlights a file, the first rule that yields one winning: the lower-cased
// extension in a grammar's extension list (last grammar first); a few extensions by grammar name
// ("md" -> "Markdown", "yml"/"yaml" -> "YAML", "htm"/"html" -> "HTML", "xml" -> "XML",
// "toml" -> "TOML", "json" -> "JSON"); the exact file name ("Cargo.lock" -> "TOML", "Dockerfile"
// -> "Dockerfile", ".gitignore" -> "Git Ignore"); else "Plain Text".

#include <cstddef>
#include <string_view>

#include "highlight/grammar_set.hpp"

namespace zarovadav2::highlight {

// `file_name` is the last component of the path; `extension` is already lower-cased (empty for
// none). The set must hold "Plain Text" (the built-in set always does).
std::size_t choose_grammar(const GrammarSet& grammars, std::string_view file_name,
                           std::string_view extension);

}  // namespace zarovadav2::highlight
