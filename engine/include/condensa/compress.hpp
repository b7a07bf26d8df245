#pragma once

// The per-file compression applied before a file is laid out in a context block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace condensa {

// Weakest first; the settings, the command line and the stored records name these same levels.
enum class CompressionLevel : std::uint8_t {
  None,
  Minimal,
  Balanced,
  Aggressive,
  Extreme,
  Focused,
  Semantic
};

// The compressed form of a file's text; `path` is relative to the opened folder, with forward
// slashes, and chooses the language.
std::string compress_content(std::string_view path, std::string_view text, CompressionLevel level);

// The same, given the language detected from the file's path (none when the
// path names no known language).
std::string compress_content_for_language(std::string_view text,
                                          std::optional<std::string_view> language,
                                          CompressionLevel level);

}  // namespace condensa
