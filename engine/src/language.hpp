#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace condensa {

// The language of a file judged from its name alone (well-known names first, then the last
// extension). Absent when no rule matches; the file is never opened.
std::optional<std::string> detect_language(const std::filesystem::path& path);

// The same for a file name already taken from its path.
std::optional<std::string> detect_language_of_name(std::string_view file_name);

}  // namespace condensa
