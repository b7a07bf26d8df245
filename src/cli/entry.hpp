#pragma once

// The program's entry: the command line read as a window, help or pack command, the assets folder
// and application name, and the window and help commands run to an exit status.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/window_launch.hpp"
#include "cli/pack_arguments.hpp"
#include "records/config.hpp"
#include "support/error.hpp"

namespace zarovadav2::cli {

using records::AppConfig;

struct WindowCommand {
  std::optional<std::filesystem::path> folder;  // exactly as typed
};
struct HelpCommand {};
struct PackCommand {
  cli::PackOptions options;
};
// The top-level help printed by `pack -h`: already shown, nothing else to do.
struct HelpShownCommand {};

using Command = std::variant<WindowCommand, HelpCommand, PackCommand, HelpShownCommand>;

// The application name from the assets folder, trimmed; "parcelon-fast" when it cannot be read.
std::string read_app_name();

// The assets folder: `../share/parcelon-fast/assets` from the executable's folder when there (an
// installed program), else the one fixed at build time, else `assets` beside the executable.
std::filesystem::path assets_dir();

// Dispatches on the first argument (the arguments exclude the program path).
support::Result<Command> parse_command(const std::vector<std::string>& arguments,
                                       const AppConfig& settings);

support::Result<void> run_help(const AppConfig& settings);
// The window road, in order: the metrics client ("desktop"), "app_launch", the window icon
// ("Taskbar icon loaded: {}"), the window settings, the highlighter's sets between
// "Loading syntax highlighting assets..." and "Syntax highlighting assets loaded.", then the
// runner until the window closes. Without a runner (a build without the window) the error
// "The desktop window is not available in this build; ...".
support::Result<void> run_window(const WindowCommand& command, const std::string& app_name,
                                 const AppConfig& settings, const app::WindowRunner& runner);

// Runs the program on its arguments and returns the exit status. Every run, window or command
// line, first removes from the settings folder (and the metrics queue's folder) the temporary
// files of saves whose writer no longer runs.
int run_main(const std::vector<std::string>& arguments, const app::WindowRunner& runner = {});

}  // namespace zarovadav2::cli
