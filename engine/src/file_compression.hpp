#pragma once

#include <string>
#include <string_view>

#include "content_transformation.hpp"

namespace condensa {

// A file's text compressed at `level`, with the language named by its folder-relative path.
std::string compress_content(std::string_view path, std::string_view text, CompressionLevel level);

}  // namespace condensa
