#pragma once

// Finding a program by its bare name on PATH, skipping the empty and relative entries.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zarovadav2::platform {

// The executable a bare program name (no '/') names on PATH, or nullopt. Empty and relative PATH
// entries are skipped: they name the working folder, and a folder being packed must never be able
// to put a program there that we start. A name holding '/' is not looked up.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

// The same search over an explicit PATH value (colon-separated).
std::optional<std::filesystem::path> find_in_search_path(std::string_view name,
                                                         std::string_view search_path);

}  // namespace zarovadav2::platform
