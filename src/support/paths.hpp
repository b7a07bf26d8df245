#pragma once

#include <filesystem>
#include <string>

namespace zarovadav2::support {

// The path as UTF-8 text for messages and display; bytes that are not UTF-8 become U+FFFD.
std::string path_to_text_lossy(const std::filesystem::path& path);

}  // namespace zarovadav2::support
