#pragma once

// The per-file compression applied before a file is laid out in a context block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace condensa {

// Weakest first; the same order as the settings' compression levels, so one converts to the other
// by its underlying value.
enum class CompressionLevel : std::uint8_t {
  None,
  Minimal,
  Balanced,
  Aggressive,
  Extreme,
  Focused,
  Semantic
};

// The comment markers of one language; an empty marker means the language has none of that kind.
struct CommentSyntax {
  std::string_view line_marker;
  std::string_view block_start;
  std::string_view block_end;
};

// The markers for a language name, compared after Unicode lower-casing.
CommentSyntax comment_syntax_for_language(std::string_view language);

// Drops line comments outside string literals and block comments; every written line ends with a
// line feed.
std::string remove_comments(std::string_view text, const CommentSyntax& syntax);

// The compressed form of a file's text; `path` is relative to the opened folder, with forward
// slashes, and chooses the language.
std::string compress_content(std::string_view path, std::string_view text, CompressionLevel level);

// The same, given the language detected from the file's path (none when the
// path names no known language).
std::string compress_content_for_language(std::string_view text,
                                          std::optional<std::string_view> language,
                                          CompressionLevel level);

}  // namespace condensa
