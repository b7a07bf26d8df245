/*
 * Turns the command line into one command and runs it to an exit status. `run_main` prepares the
 * process, loads the settings, has `parse_command` pick a variant alternative, then hands it to
 * the window, help or pack runner. Failures travel back as a `Result` and are printed in one
 * place, at the end of `run_main`. The assets folder is looked up afresh on each call, for the
 * name, the icon and the window's launch data.
 */
#include "cli/entry.hpp"

#include <unistd.h>
#include <cstdio>

#include "app/icon_image.hpp"
#include "cli/pack.hpp"
#include "highlight/assets.hpp"
#include "metrics/client.hpp"
#include "metrics/state_file.hpp"
#include "metrics/upload.hpp"
#include "platform/process.hpp"
#include "records/config.hpp"
#include "records/version.hpp"
#include "support/atomic_file.hpp"
#include "support/log.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

#ifndef PARCELON_ASSETS_DIR
#define PARCELON_ASSETS_DIR "assets"
#endif

namespace zarovadav2::cli {
namespace {

constexpr support::log::Logger kLog("zarovadav2");

// The error code overload makes a missing or unreadable path count as no directory instead of
// throwing.
bool names_directory(const std::string& argument) {
  std::error_code ec;
  return std::filesystem::is_directory(argument, ec);
}

// Linux's link to the running binary gives its real place, whatever the working directory; an
// empty path means the link could not be read.
std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::filesystem::path assets_dir() {
  const std::filesystem::path beside = executable_dir();
  std::error_code ec;
  // Checked first so that an installed program reads its own assets even while the source folder
  // it was built from still exists; a program run from the build folder has no such folder.
  if (!beside.empty()) {
    // For a binary at /usr/bin/parcelon-fast, `beside` is /usr/bin and this gives
    // /usr/share/parcelon-fast/assets.
    std::filesystem::path installed = beside.parent_path() / "share" / "parcelon-fast" / "assets";
    if (std::filesystem::is_directory(installed, ec))
      return installed;
  }
  std::filesystem::path built_in = PARCELON_ASSETS_DIR;
  if (std::filesystem::is_directory(built_in, ec))
    return built_in;
  // Returned without a check that it exists, so callers must cope with files missing there; with
  // `beside` empty it is relative to the working directory.
  return beside / "assets";
}

namespace {

// A run killed while it saved the settings or the metrics queue leaves its temporary file in the
// settings folder; only a later run can remove it, and every run starts by doing so.
// The folders are opened as the saves open them: a link in a folder's place is followed.
void remove_stale_settings_temp_files() {
  const support::Result<std::filesystem::path> settings = records::config_path();
  if (settings.ok())
    if (std::optional<support::WriteFolder> folder =
            support::open_folder_for_writing(*settings, support::FolderLink::Follow))
      support::remove_stale_temp_files(*folder);
  const std::filesystem::path metrics_folder = metrics::metrics_state_path().parent_path();
  // The metrics folder is swept separately only when it differs from the settings folder or that
  // one could not be determined.
  if (!metrics_folder.empty() && (!settings.ok() || metrics_folder != *settings))
    if (std::optional<support::WriteFolder> folder =
            support::open_folder_for_writing(metrics_folder, support::FolderLink::Follow))
      support::remove_stale_temp_files(*folder);
}

}  // namespace

std::string read_app_name() {
  auto text = support::read_file_utf8(assets_dir() / "app_name.txt");
  std::string name = text.ok() ? std::move(text).value() : std::string("parcelon-fast");
  return std::string(support::trim(name));
}

support::Result<Command> parse_command(const std::vector<std::string>& arguments,
                                       const AppConfig& settings) {
  if (arguments.empty())
    return Command(WindowCommand{});
  const std::string& first = arguments.front();
  if (first == "pack") {
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    auto parsed = cli::parse_pack_args(rest, settings);
    if (!parsed.ok())
      return std::move(parsed).error();
    // Success without options means the help text was already printed, so nothing is left to run.
    if (!parsed->has_value())
      return Command(HelpShownCommand{});
    return Command(PackCommand{std::move(**parsed)});
  }
  if (first == "-h" || first == "--help" || first == "help")
    return Command(HelpCommand{});
  if (first == "ui") {
    // The first later argument that names a directory wins; the others are passed over without an
    // error.
    for (size_t i = 1; i < arguments.size(); ++i) {
      if (names_directory(arguments[i]))
        return Command(WindowCommand{arguments[i]});
    }
    return Command(WindowCommand{});
  }
  if (names_directory(first))
    return Command(WindowCommand{first});
  // An argument that is neither a known word nor a directory still opens the window, just without
  // a folder.
  return Command(WindowCommand{});
}

support::Result<void> run_help(const AppConfig& settings) {
  auto client = metrics::init_metrics(metrics::kCliUiMode, settings.analytics_enabled);
  metrics::record_metric(client, "app_launch", std::nullopt, {});
  std::fputs(cli::USAGE_TEXT, stdout);
  std::fflush(stdout);
  if (client->enabled)
    metrics::flush_metrics_before_exit(client);
  return {};
}

support::Result<void> run_window(const WindowCommand& command, const std::string& app_name,
                                 const AppConfig& settings, const app::WindowRunner& runner) {
  // Tested before the metrics client is made, so a build without a window records no launch.
  if (!runner)
    return support::Error(
        "The desktop window is not available in this build; use `parcelon-fast pack <folder>`.");
  auto client = metrics::init_metrics(metrics::kDesktopUiMode, settings.analytics_enabled);
  metrics::record_metric(client, "app_launch", std::nullopt, {});
  app::WindowLaunch launch;
  launch.icon = app::load_image_file(assets_dir() / "fits-in-square-area.png");
  kLog.info("Taskbar icon loaded: {}", launch.icon.has_value());
  launch.title = app_name;
  launch.assets_folder = assets_dir();
  kLog.info("Loading syntax highlighting assets...");
  launch.inputs.highlighting.syntaxes = highlight::default_syntax_set();
  launch.inputs.highlighting.themes = highlight::default_theme_set();
  kLog.info("Syntax highlighting assets loaded.");
  launch.inputs.launch_folder = command.folder;
  launch.inputs.metrics = std::move(client);
  return runner(std::move(launch));
}

int run_main(const std::vector<std::string>& arguments, const app::WindowRunner& runner) {
  platform::ignore_sigpipe();
  support::log::init_logging();
  // Runs before the settings are loaded and before any command can save.
  remove_stale_settings_temp_files();
  std::string app_name = read_app_name();
  kLog.info("Starting {} v{}", app_name, records::kAppVersion);
  AppConfig settings = records::load_config();
  auto command = parse_command(arguments, settings);
  // Stays a success when no branch below matches, which is the case for `HelpShownCommand`: the
  // exit status is then 0.
  support::Result<void> outcome;
  if (!command.ok()) {
    outcome = std::move(command).error();
  } else if (auto* window = std::get_if<WindowCommand>(&*command)) {
    outcome = run_window(*window, app_name, settings, runner);
  } else if (std::holds_alternative<HelpCommand>(*command)) {
    outcome = run_help(settings);
  } else if (auto* pack = std::get_if<PackCommand>(&*command)) {
    outcome = run_pack_command(std::move(pack->options), settings);
  }
  // Pushes out buffered normal output first, so it comes before the error line when both streams
  // share a terminal.
  std::fflush(stdout);
  if (outcome.ok())
    return 0;
  // A NUL inside a listed name would cut the line short at the C string's end.
  std::string line;
  // A name holding the bytes a, NUL, b is printed as a\0b, with the NUL spelled as two visible
  // characters.
  for (char c : "Error: " + outcome.error().render() + "\n") {
    if (c == '\0')
      line += "\\0";
    else
      line += c;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

}  // namespace zarovadav2::cli
