/*
 * Shows an error box and a save-file dialog by running zenity and waiting for it to end. Both
 * functions build a request, run it to completion and read the outcome from the process result; no
 * time limit is set, so the user can take as long as they like.
 */
#include "platform/dialogs.hpp"

#include <string>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace zarovadav2::platform {

Result<void> show_error_box(std::string_view title, std::string_view text) {
  ProcessRequest request;
  request.program = "zenity";
  // Every value travels as its own argument with markup off: nothing in it is interpreted.
  request.arguments = {"--error",          "--no-markup", "--title",
                       std::string(title), "--text",      std::string(text)};
  request.stdin_mode = StreamMode::Null;
  request.stdout_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  Result<ProcessOutput> output = run_process(request);
  // The exit status is not examined: once zenity has run, the call succeeds whatever code it ended
  // with.
  if (!output.ok())
    return std::move(output).error();
  return {};
}

std::optional<std::filesystem::path> pick_save_file(std::string_view filter_name,
                                                    std::string_view extension,
                                                    std::string_view default_name) {
  ProcessRequest request;
  request.program = "zenity";
  request.arguments = {"--file-selection", "--save", "--confirm-overwrite",
                       fmt::format("--file-filter={} | *.{}", filter_name, extension),
                       fmt::format("--filename={}", default_name)};
  request.stdin_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  Result<ProcessOutput> output = run_process(request);
  // Cancelling gives a non-zero exit, so it ends up as the same absent value as a failed start.
  if (!output.ok() || !output->exit.success())
    return std::nullopt;
  std::string path = std::move(output->stdout_bytes);
  // The path is printed with a line feed after it, which would otherwise become part of the file
  // name.
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
    path.pop_back();
  if (path.empty())
    return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace zarovadav2::platform
