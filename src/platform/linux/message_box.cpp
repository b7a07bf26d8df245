#include "platform/message_box.hpp"

#include <string>

#include "platform/process.hpp"

namespace zarovadav2::platform {

void show_error_box(std::string_view title, std::string_view text) {
  ProcessRequest request;
  request.program = "zenity";
  // --no-markup: the text is a path and an error message, never markup.
  request.arguments = {"--error", "--no-markup", "--title=" + std::string(title),
                       "--text=" + std::string(text)};
  request.stdin_mode = StreamMode::Null;
  request.stdout_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  (void)run_process(request);
}

}  // namespace zarovadav2::platform
