/*
 * Runs zenity as a folder chooser and turns its printed path into a filesystem path. A failed
 * start, a cancelled dialog and empty output all give an absent value.
 */
#include "platform/folder_picker.hpp"

#include <string>

#include "platform/process.hpp"

namespace zarovadav2::platform {

std::optional<std::filesystem::path> pick_folder() {
  ProcessRequest request;
  request.program = "zenity";
  request.arguments = {"--file-selection", "--directory"};
  request.stdin_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  support::Result<ProcessOutput> output = run_process(request);
  // The run itself must have worked before the exit status can be read.
  if (!output.ok() || !output->exit.success())
    return std::nullopt;
  std::string path = std::move(output->stdout_bytes);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
    path.pop_back();
  if (path.empty())
    return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace zarovadav2::platform
