/*
 * Opens a target with the desktop's default application by starting xdg-open without waiting for
 * it. Success means that xdg-open was started, not that the target was opened.
 */
#include "platform/opener.hpp"

#include <string>

namespace zarovadav2::platform {

ProcessRequest default_application_request(std::string_view target) {
  std::string argument(target);
  // A leading dash would be read as an option, so -a.txt becomes ./-a.txt, which names the same
  // file.
  if (!argument.empty() && argument.front() == '-')
    argument.insert(0, "./");
  ProcessRequest request;
  request.program = "xdg-open";
  request.arguments = {argument};
  request.stdin_mode = StreamMode::Null;
  request.stdout_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  return request;
}

support::Result<void> open_with_default_application(std::string_view target) {
  if (target.empty())
    return support::Error("nothing to open: the target is empty");
  return spawn_detached(default_application_request(target));
}

}  // namespace zarovadav2::platform
