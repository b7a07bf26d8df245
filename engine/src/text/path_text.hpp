#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "condensa/text.hpp"

namespace condensa {

// The text after a file name's last '.', unless that dot is the name's first character.
// "archive.tar.gz" -> "gz", "name." -> "", ".bashrc" and "README" -> absent.
std::optional<std::string_view> file_name_extension(std::string_view file_name);

// Unicode lower-casing (full case mapping) of valid UTF-8 text; ASCII text takes a fast path.
std::string unicode_lower(std::string_view utf8_text);

// Bytes as text: each maximal invalid UTF-8 sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace condensa
