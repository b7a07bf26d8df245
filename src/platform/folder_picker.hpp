#pragma once

// The native folder picker (zenity), modal on the calling thread.

#include <filesystem>
#include <optional>

namespace zarovadav2::platform {

// The native folder picker (zenity, no title, no start folder), modal on the calling thread.
// Absent when cancelled or when no picker can be started.
std::optional<std::filesystem::path> pick_folder();

}  // namespace zarovadav2::platform
