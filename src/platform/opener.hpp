#pragma once

// Opening a file, folder or web address with the desktop's default application through xdg-open,
// without waiting for the application.

#include <string_view>

#include "platform/process.hpp"
#include "support/error.hpp"

namespace zarovadav2::platform {

// The desktop's opener as a child: xdg-open with the target as its one argument (no shell), all
// three streams to /dev/null. A target starting with '-' gets "./" in front, since xdg-open would
// take it for one of its own options.
ProcessRequest default_application_request(std::string_view target);

// Hands a file, folder or web address to the desktop, which opens it with the application
// registered for it. Returns once the opener has started, without waiting for the application;
// fails only when the opener cannot be started (its message is then the whole reason).
support::Result<void> open_with_default_application(std::string_view target);

}  // namespace zarovadav2::platform
