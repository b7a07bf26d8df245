#pragma once

// The comment filter of the content compression.

#include <string>
#include <string_view>

#include "condensa/compress.hpp"

namespace condensa {

// The comment markers of one language; an empty marker means the language has none of that kind.
struct CommentSyntax {
  std::string_view line_marker;
  std::string_view block_start;
  std::string_view block_end;
};

// The markers for a language name, compared after Unicode lower-casing; none for a language
// whose comments are not in the table (Markdown, plain text, JSON, ...).
CommentSyntax comment_syntax_for_language(std::string_view language);

// Drops line comments outside string literals and block comments; every written line ends with a
// line feed.
std::string remove_comments(std::string_view text, const CommentSyntax& syntax);

}  // namespace condensa
