/*
 * Shows message boxes and file dialogs through zenity, keeping a dialog that failed apart from one
 * the user cancelled. All calls go through run_zenity, which turns a failed run or a death by
 * signal into an error; the file dialogs then pass the result to chosen_path, which maps a
 * non-zero exit or empty output to an absent path.
 */
#include "platform/message_box.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace zarovadav2::platform {
namespace {

std::string_view level_option(MessageLevel level) {
  switch (level) {
    case MessageLevel::Info:
      return "--info";
    case MessageLevel::Warning:
      return "--warning";
    case MessageLevel::Error:
      break;
  }
  // Placed after the switch so that a value outside the enumeration also gets the error icon.
  return "--error";
}

support::Result<ProcessOutput> run_zenity(std::vector<std::string> arguments) {
  ProcessRequest request;
  request.program = "zenity";
  request.arguments = std::move(arguments);
  request.stdin_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  support::Result<ProcessOutput> output = run_process(request);
  if (!output.ok())
    return output;
  // Other non-zero exits are passed on as they are, since cancelling a dialog is one of them.
  if (output->exit.signal)
    return support::Error("zenity ended with " + describe_exit(output->exit));
  return output;
}

std::string filter_argument(const FileFilter& filter) {
  // The filter name and the pattern share one argument, split by a bar: name Text with extension
  // txt gives --file-filter=Text | *.txt.
  return fmt::format("--file-filter={} | *.{}", filter.name, filter.extension);
}

// zenity prints the chosen path and a line feed; it ends with 1 when cancelled.
support::Result<std::optional<std::filesystem::path>> chosen_path(
    support::Result<ProcessOutput> output) {
  if (!output.ok())
    return output.error();
  // A success holding an empty optional means no choice was made; an error is kept for a dialog
  // that did not work.
  if (!output->exit.success())
    return std::optional<std::filesystem::path>();
  std::string path = std::move(output->stdout_bytes);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
    path.pop_back();
  if (path.empty())
    return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::filesystem::path(path));
}

}  // namespace

support::Result<void> show_message_box(MessageLevel level, std::string_view title,
                                       std::string_view text) {
  support::Result<ProcessOutput> output =
      run_zenity({std::string(level_option(level)), "--no-markup", fmt::format("--title={}", title),
                  fmt::format("--text={}", text)});
  if (!output.ok())
    return output.error();
  return {};
}

support::Result<std::optional<std::filesystem::path>> save_file_dialog(
    const FileFilter& filter, std::string_view default_name, MissingExtension missing) {
  support::Result<std::optional<std::filesystem::path>> chosen = chosen_path(
      run_zenity({"--file-selection", "--save", "--confirm-overwrite",
                  fmt::format("--filename={}", default_name), filter_argument(filter)}));
  // The tests run in this order because the optional may be looked into only when the result holds
  // a value.
  if (!chosen.ok() || !*chosen || missing == MissingExtension::KeepAsChosen)
    return chosen;
  std::filesystem::path& path = **chosen;
  // Any existing extension is kept, even one that differs from the filter: with txt, notes becomes
  // notes.txt while notes.v2 stays as it is.
  if (!path.has_extension())
    path += fmt::format(".{}", filter.extension);
  return chosen;
}

support::Result<std::optional<std::filesystem::path>> open_file_dialog(const FileFilter& filter) {
  return chosen_path(run_zenity({"--file-selection", filter_argument(filter)}));
}

}  // namespace zarovadav2::platform
