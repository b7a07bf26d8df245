#pragma once

// Waking the window's event loop from background threads: the toolkit's wake call, the coalesced
// wake request and its taking before a frame.

namespace zarovadav2::app {

// Wakes the window's event loop when a background thread sends something, so an idle window can
// wait for events without polling. The runner installs the toolkit's wake call (thread-safe);
// until then, and in tests, waking does nothing.
void set_window_waker(void (*wake)());

// Any thread: asks the loop for a frame. Coalesced: after the first call, further calls do
// nothing until the loop has taken the wake with `take_window_wake`.
void wake_window();

// Window thread, before a frame: clears the pending wake; true when one was pending.
bool take_window_wake();

}  // namespace zarovadav2::app
