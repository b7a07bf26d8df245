#pragma once

// The desktop entry that lets a file manager's "Open with" start the window on a folder: a
// .desktop file for inode/directory under the user's applications folder, and the program's icon
// beside the user's other icons. The Exec line always quotes the program's path by the Desktop
// Entry rules, so any path (spaces, quotes, '%', '$', backslashes) names that very program.

#include <filesystem>
#include <optional>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::platform {

inline constexpr std::string_view kDesktopEntryName = "Open with Parcelon v2";

// $XDG_DATA_HOME when it is set and absolute, else $HOME/.local/share.
// Error: "Could not determine user home directory".
support::Result<std::filesystem::path> user_data_folder();

// The files Install writes below `data_folder`.
std::filesystem::path desktop_entry_file(const std::filesystem::path& data_folder);
std::filesystem::path desktop_icon_file(const std::filesystem::path& data_folder);

// The program path as one Exec argument: in double quotes, with '"', '`', '$' and '\' escaped by
// a backslash, '%' doubled, then the string escapes of a desktop file value applied ("\\" for a
// backslash, "\n", "\t", "\r"). Error: "The program's path is not valid UTF-8".
support::Result<std::string> quoted_exec_argument(const std::filesystem::path& program);

// The whole file: the [Desktop Entry] group with Exec "<program>" ui %f and MimeType
// inode/directory; an Icon line when `with_icon`.
support::Result<std::string> desktop_entry_text(const std::filesystem::path& program,
                                                bool with_icon);

// Writes the icon (copied from `icon_source` when it exists) and then the .desktop file, each
// replaced whole. Errors: "Failed to write the desktop entry {}" / "Failed to write the icon {}"
// with the path, the system's reason as the cause.
support::Result<void> install_desktop_entry(const std::filesystem::path& program,
                                            const std::optional<std::filesystem::path>& icon_source,
                                            const std::filesystem::path& data_folder);
// Deletes both files; a file that is not there is no failure.
support::Result<void> remove_desktop_entry(const std::filesystem::path& data_folder);

}  // namespace zarovadav2::platform
