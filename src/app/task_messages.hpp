#pragma once

#include "app/state.hpp"

namespace zarovadav2::app {

// Applies every waiting task message in order, without blocking. The indicator scan's result
// sets the tree's secret markers ("Secret indicators scanned {} file(s)."); the generation,
// live-preview and comparison results are applied by their own handlers once those are built,
// and until then only end the task they belong to.
void handle_task_messages(AppState& state);

}  // namespace zarovadav2::app
