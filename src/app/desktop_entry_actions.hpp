#pragma once

// Install Right-Click Menu and Remove Right-Click Menu on a Linux desktop: the desktop entry
// that puts "Open with Parcelon v2" in a file manager's "Open with" list for folders (its file
// under the user's applications folder, its icon under the user's icons). Statuses:
//   "File manager \"Open with\" entry installed for folders." (Success, logged at info)
//   "Context menu install failed: {}" (Error; logged as "Failed to install context menu: {}")
//   "File manager \"Open with\" entry removed if it was installed." (Success, whatever happened)
// No message box for either. Window thread only. Log target `zarovadav2::app::actions`.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/state.hpp"

namespace zarovadav2::app {

inline constexpr std::string_view kDesktopEntryInstalled =
    "File manager \"Open with\" entry installed for folders.";
inline constexpr std::string_view kDesktopEntryRemoved =
    "File manager \"Open with\" entry removed if it was installed.";

// The running program (from /proc/self/exe). Error: "Failed to locate the running Parcelon
// executable" with the system's reason as cause.
support::Result<std::filesystem::path> running_executable();

// The program's icon: ../share/parcelon-fast/assets/zarovadav2.png beside the program, else
// assets/zarovadav2.png beside it; absent when neither exists.
std::optional<std::filesystem::path> program_icon(const std::filesystem::path& program);

void install_context_menu_action(AppState& state);
void remove_context_menu_action(AppState& state);

}  // namespace zarovadav2::app
