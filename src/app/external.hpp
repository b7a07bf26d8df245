#pragma once

// Opening a file, folder or web address in the desktop's default application through its opener
// (xdg-open), and how long the window thread waits for the opener to end.

#include <chrono>
#include <string_view>

#include "support/error.hpp"

namespace zarovadav2::app {

// How long the window thread waits for the desktop's opener to end before leaving it running.
inline constexpr std::chrono::milliseconds kOpenerWait{3000};

// Hands a file, folder or web address to the desktop's opener (xdg-open, the target as its one
// argument, never a shell) and judges the outcome by how the opener ends. Logs info "Requesting
// to open path externally: {}", then info "Successfully dispatched open command for: {}" when it
// ended with exit code 0, or error "Failed to open path '{}' externally: {}" (target, reason).
// Error: "Could not open '{}' with the default application. System error: {}" (target, reason),
// the reason being why the opener could not start ("cannot find 'xdg-open' on PATH") or
// "Launcher {} failed with {}" (the command line, "exit code: 4"). Some openers stay until the
// application they started ends: one still running after `wait` counts as dispatched and is left
// to finish (and be reaped) on its own. Window thread; shows nothing itself.
support::Result<void> open_externally(std::string_view target,
                                      std::chrono::milliseconds wait = kOpenerWait);

}  // namespace zarovadav2::app
