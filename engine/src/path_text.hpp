#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace condensa {

// The last named component of a path, read the way the platform reads it: only '/' separates,
// empty and "." components are skipped. Absent for an empty path, a root, a lone "." or a path
// whose last component is "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The text after a file name's last '.', unless that dot is the name's first character.
// "archive.tar.gz" -> "gz", "name." -> "", ".bashrc" and "README" -> absent.
std::optional<std::string_view> file_name_extension(std::string_view file_name);

bool is_valid_utf8(std::string_view text);

// ASCII letters A to Z lower-cased; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Equal byte for byte once ASCII letters are folded to lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Unicode lower-casing (full case mapping) of valid UTF-8 text; ASCII text takes a fast path.
std::string unicode_lower(std::string_view utf8_text);

// Bytes as text: each maximal invalid UTF-8 sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace condensa
