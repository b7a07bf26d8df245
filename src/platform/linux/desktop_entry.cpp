/*
 * Installs and removes a per-user desktop entry, with an optional icon, that offers this program
 * as a handler for folders. Paths are derived from one data folder, which user_data_folder finds
 * and the caller passes in, so installing and removing agree on the files as long as both get the
 * same folder. Installing writes the icon first, because the entry's text depends on whether the
 * icon is in place. The Exec line passes through two layers of quoting, applied in a fixed order.
 */
#include "platform/desktop_entry.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "support/atomic_file.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::platform {
namespace {

constexpr std::string_view kEntryFileName = "zarovadav2.desktop";
constexpr std::string_view kIconName = "zarovadav2";

std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values all end here: an empty string has the terminator as its first
  // character, which is not a slash.
  if (value == nullptr || value[0] != '/')
    return std::nullopt;
  return std::filesystem::path(value);
}

// The quoting rule of the Exec key, before the string escapes.
std::string quote_argument(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    // A percent sign starts a field code such as %f in an Exec line, so a literal one is doubled
    // rather than given a backslash.
    if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The escapes every string value of a desktop file takes.
std::string escape_value(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The folder first: the user's data folder may not have an applications or icons folder yet.
support::Result<void> write_file(const std::filesystem::path& file, std::string_view bytes) {
  // The result is a folder handle, and the write below names the file relative to it.
  support::Result<support::WriteFolder> folder =
      support::create_folder_for_writing(file.parent_path());
  if (!folder.ok())
    return std::move(folder).error();
  return support::write_file_atomically(*folder, file.filename().native(), bytes);
}

support::Result<void> remove_file(const std::filesystem::path& file) {
  std::error_code error;
  // A file that is already gone sets no error, so removing twice succeeds.
  std::filesystem::remove(file, error);
  if (error)
    return support::Error(fmt::format("Failed to remove {}", support::path_to_text_lossy(file)))
        .with_cause(error.message());
  return {};
}

}  // namespace

support::Result<std::filesystem::path> user_data_folder() {
  // XDG_DATA_HOME wins over HOME; a relative value is ignored and the search goes on to HOME.
  if (std::optional<std::filesystem::path> data = absolute_variable("XDG_DATA_HOME"))
    return *data;
  if (std::optional<std::filesystem::path> home = absolute_variable("HOME"))
    return *home / ".local" / "share";
  return support::Error("Could not determine user home directory");
}

std::filesystem::path desktop_entry_file(const std::filesystem::path& data_folder) {
  return data_folder / "applications" / kEntryFileName;
}

std::filesystem::path desktop_icon_file(const std::filesystem::path& data_folder) {
  // hicolor is the theme icon lookups fall back to, so the bare name in the Icon key resolves
  // whichever theme the user has chosen.
  return data_folder / "icons" / "hicolor" / "256x256" / "apps" / fmt::format("{}.png", kIconName);
}

support::Result<std::string> quoted_exec_argument(const std::filesystem::path& program) {
  const std::string& text = program.native();
  // Desktop files are UTF-8 text while a Linux path may hold arbitrary bytes, so such a path is
  // refused rather than written in a changed form.
  if (!support::is_valid_utf8(text))
    return support::Error("The program's path is not valid UTF-8");
  // The order matters: quoting adds backslashes, which the string escapes must then double. For
  // /opt/a$b% the quoting gives "/opt/a\$b%%" and the escaping gives "/opt/a\\$b%%"; a reader
  // undoes the two layers in reverse.
  return escape_value(quote_argument(text));
}

support::Result<std::string> desktop_entry_text(const std::filesystem::path& program,
                                                bool with_icon) {
  support::Result<std::string> exec = quoted_exec_argument(program);
  if (!exec.ok())
    return exec;
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += fmt::format("Name={}\n", kDesktopEntryName);
  text += "Comment=Open a folder in Parcelon Zidi\n";
  // The argument already carries its own quotes. The desktop replaces %f with the path of the one
  // folder being opened.
  text += fmt::format("Exec={} ui %f\n", *exec);
  if (with_icon)
    text += fmt::format("Icon={}\n", kIconName);
  text += "MimeType=inode/directory;\n";
  text += "Terminal=false\n";
  // Keeps the entry out of application menus while it can still be offered for opening folders.
  text += "NoDisplay=true\n";
  return text;
}

support::Result<void> install_desktop_entry(const std::filesystem::path& program,
                                            const std::optional<std::filesystem::path>& icon_source,
                                            const std::filesystem::path& data_folder) {
  bool with_icon = false;
  if (icon_source) {
    support::Result<std::string> icon = support::read_file_bytes(*icon_source);
    // An icon that cannot be read is no failure: the entry is then written without an Icon key. An
    // icon that was read but cannot be stored does stop the installation, before the entry is
    // written.
    if (icon.ok()) {
      const std::filesystem::path icon_file = desktop_icon_file(data_folder);
      support::Result<void> written = write_file(icon_file, *icon);
      if (!written.ok())
        return support::Error(fmt::format("Failed to write the icon {}",
                                          support::path_to_text_lossy(icon_file)))
            .with_cause(written.error().root_cause());
      with_icon = true;
    }
  }
  support::Result<std::string> text = desktop_entry_text(program, with_icon);
  if (!text.ok())
    return text.error();
  const std::filesystem::path entry = desktop_entry_file(data_folder);
  support::Result<void> written = write_file(entry, *text);
  if (!written.ok())
    return support::Error(fmt::format("Failed to write the desktop entry {}",
                                      support::path_to_text_lossy(entry)))
        .with_cause(written.error().root_cause());
  return {};
}

// Both files are tried before either result is looked at, so a failure on the entry does not leave
// the icon behind untried. When both fail, the entry's error is the one returned.
support::Result<void> remove_desktop_entry(const std::filesystem::path& data_folder) {
  support::Result<void> entry = remove_file(desktop_entry_file(data_folder));
  support::Result<void> icon = remove_file(desktop_icon_file(data_folder));
  return entry.ok() ? icon : entry;
}

}  // namespace zarovadav2::platform
