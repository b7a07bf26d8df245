#include "file_compression.hpp"

#include <filesystem>

#include "language.hpp"

namespace condensa {

std::string compress_content(std::string_view path, std::string_view text, CompressionLevel level) {
  // The levels that need no language skip the lookup.
  if (level == CompressionLevel::None)
    return std::string(text);
  std::optional<std::string> language = detect_language(std::filesystem::path(std::string(path)));
  std::optional<std::string_view> name;
  if (language)
    name = *language;
  return compress_content_for_language(text, name, level);
}

}  // namespace condensa
