#pragma once

#include <string_view>

#include "support/error.hpp"

namespace zarovadav2::platform {

// Hands a file, folder or web address to the desktop, which opens it with the application
// registered for it. Returns once the opener has started, without waiting for the application;
// fails only when the opener cannot be started (its message is then the whole reason).
Result<void> open_with_default_application(std::string_view target);

}  // namespace zarovadav2::platform
