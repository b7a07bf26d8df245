#pragma once

// Stopping the program for a fault it cannot go on after.

#include <string_view>

namespace zarovadav2::support {

// Stops the program for a fault it cannot go on after (a background thread that cannot start, a
// built-in pattern that does not compile): writes `message` and a line break to standard error and
// aborts without running exit handlers under threads that may still be working.
[[noreturn]] void stop_program(std::string_view message);

}  // namespace zarovadav2::support
