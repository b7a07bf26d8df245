#pragma once

// Native message boxes and file dialogs through zenity, modal on the calling thread. Titles and
// texts go to zenity as argv entries with --no-markup, so a file name in a text is shown as it is
// and can never be read as markup. No shell anywhere.

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/error.hpp"

namespace zarovadav2::platform {

enum class MessageLevel { Info, Warning, Error };

// One box with a single OK button. Error: zenity cannot be started ("No such file or directory"
// and the like) or it was killed; closing the box any way is success.
support::Result<void> show_message_box(MessageLevel level, std::string_view title,
                                       std::string_view text);

// One file-type filter: its name and the extension (without the dot) it shows.
struct FileFilter {
  std::string_view name;
  std::string_view extension;
};

// What the save dialog does with a name chosen without an extension: give it the filter's (the
// dialog's default extension), or hand the path back as it was chosen.
enum class MissingExtension { AddFilters, KeepAsChosen };

// The save dialog with one filter and a default file name. Absent: cancelled. Error: the dialog
// cannot be shown.
support::Result<std::optional<std::filesystem::path>> save_file_dialog(
    const FileFilter& filter, std::string_view default_name, MissingExtension missing);
// The open dialog with one filter. Absent: cancelled. Error: the dialog cannot be shown.
support::Result<std::optional<std::filesystem::path>> open_file_dialog(const FileFilter& filter);

}  // namespace zarovadav2::platform
