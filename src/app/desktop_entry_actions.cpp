/*
 * Installs or removes the desktop entry for the running program and puts the outcome in the
 * state's status line and the log. Installing resolves the executable, its icon and the user's
 * data folder in turn, and the first failure becomes the status. Removal reports success in every
 * case.
 */
#include "app/desktop_entry_actions.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/desktop_entry.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

support::Result<void> install_for_running_program() {
  support::Result<std::filesystem::path> program = running_executable();
  if (!program.ok())
    return program.error();
  support::Result<std::filesystem::path> data = platform::user_data_folder();
  if (!data.ok())
    return data.error();
  // The icon is optional: when `program_icon` finds none, the entry is installed with an absent
  // one.
  return platform::install_desktop_entry(*program, program_icon(*program), *data);
}

}  // namespace

support::Result<std::filesystem::path> running_executable() {
  std::error_code error;
  // On Linux this link names the file being executed, whatever the working directory or the name
  // used to start it.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return support::Error("Failed to locate the running Parcelon executable")
        .with_cause(error.message());
  return program;
}

std::optional<std::filesystem::path> program_icon(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  // Order matters, as the first existing file wins. For `/opt/x/bin/app` it tries
  // `/opt/x/share/parcelon-fast/assets/zarovadav2.png`, then `/opt/x/bin/assets/zarovadav2.png`.
  for (const std::filesystem::path& candidate :
       {folder.parent_path() / "share" / "parcelon-fast" / "assets" / "zarovadav2.png",
        folder / "assets" / "zarovadav2.png"}) {
    // Taking the error code keeps an unreadable or missing path from throwing; it just moves on to
    // the next candidate.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error))
      return candidate;
  }
  return std::nullopt;
}

void install_context_menu_action(AppState& state) {
  support::Result<void> installed = install_for_running_program();
  if (installed.ok()) {
    kLog.info("{}", kDesktopEntryInstalled);
    state.status_text = std::string(kDesktopEntryInstalled);
    state.status_kind = StatusKind::Success;
    return;
  }
  const std::string& message = installed.error().message();
  kLog.error("Failed to install context menu: {}", message);
  state.status_text = fmt::format("Context menu install failed: {}", message);
  state.status_kind = StatusKind::Error;
}

void remove_context_menu_action(AppState& state) {
  support::Result<std::filesystem::path> data = platform::user_data_folder();
  if (data.ok()) {
    support::Result<void> removed = platform::remove_desktop_entry(*data);
    // A failed removal is logged at debug level only, since the status text promises no more than
    // removal "if it was installed".
    if (!removed.ok())
      kLog.debug("Removing the desktop entry: {}", removed.error().message());
  }
  kLog.info("{}", kDesktopEntryRemoved);
  state.status_text = std::string(kDesktopEntryRemoved);
  state.status_kind = StatusKind::Success;
}

}  // namespace zarovadav2::app
