#pragma once

// The queue of user requests: pushing an action, and carrying out the queued ones after the
// frame is drawn. Window thread only.

#include "app/state.hpp"
#include "app/ui_action.hpp"

namespace zarovadav2::app {

// Appends one action at the end of the queue; never runs it.
void push_action(AppState& state, UiAction action);

// Carries out every queued action in order on the window thread and leaves the queue empty.
// Anything queued meanwhile waits for the next frame. A second scan, generation, copy or
// comparison while `scanning` or `busy` is set is dropped with the status
// "Busy with another task (scan/report)." and a warning such as
// "Cannot generate context: Another background task is running."; a live refresh then is skipped
// without a trace. Log target `zarovadav2::app::actions`.
void process_actions(AppState& state);

}  // namespace zarovadav2::app
