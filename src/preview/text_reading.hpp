#pragma once

// Reading a file's text for a preview or a report, with the size guard and the messages shown.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::preview {

// The file's text for a preview or a report: `read_file_for_preview` (its messages unchanged),
// then UTF-8. Invalid UTF-8 is never an error: it is logged at warning level on
// `zarovadav2::preview` ("UTF-8 decoding failed for '{}', trying lossy decoding. Error: {}") and
// every invalid sequence becomes U+FFFD. Any thread.
support::Result<std::string> read_preview_text(const std::filesystem::path& path,
                                               std::int64_t size_limit);

}  // namespace zarovadav2::preview
