#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::preview {

// The file's text for a preview or a report: bytes that are not UTF-8 become U+FFFD (with a
// warning). A file larger than `size_limit` bytes is not opened; a negative limit means none.
// Errors: "Failed to get metadata for '{}': {}", "File size ({}) exceeds maximum preview limit
// ({})", "Failed to read file '{}': {}".
Result<std::string> read_preview_text(const std::filesystem::path& path, std::int64_t size_limit);

}  // namespace zarovadav2::preview
