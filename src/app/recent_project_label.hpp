#pragma once

// The labels of the Recent Projects submenu: "{number}. {name}", numbered 1 to 9 and then 0 for
// the tenth entry. The name is the folder's last component (invalid characters replaced); a path
// without one (the root "/") is named by its whole text when that holds at most 40 bytes, else by
// "..." and its last 37 bytes, cut forward to a character boundary so only whole characters show.

#include <cstddef>
#include <filesystem>
#include <string>

namespace zarovadav2::app {

inline constexpr std::size_t kRecentProjectsShown = 10;
inline constexpr std::size_t kRecentNameMaxBytes = 40;

std::string recent_project_name(const std::filesystem::path& folder);
// `position` counts from 0.
std::string recent_project_label(std::size_t position, const std::filesystem::path& folder);

}  // namespace zarovadav2::app
