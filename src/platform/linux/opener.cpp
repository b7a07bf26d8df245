#include "platform/opener.hpp"

#include <string>

#include "platform/process.hpp"

namespace zarovadav2::platform {

Result<void> open_with_default_application(std::string_view target) {
  if (target.empty())
    return Error("nothing to open: the target is empty");
  std::string argument(target);
  // xdg-open takes a leading dash as one of its own options (--help, --version).
  if (argument.front() == '-')
    argument.insert(0, "./");
  ProcessRequest request;
  request.program = "xdg-open";
  request.arguments = {argument};
  return spawn_detached(request);
}

}  // namespace zarovadav2::platform
