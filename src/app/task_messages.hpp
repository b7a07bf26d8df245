#pragma once

// The window's side of the background jobs: their messages applied to the state, and the details
// of a generation's usage event. Window thread.

#include "app/state.hpp"
#include "metrics/event.hpp"

namespace zarovadav2::app {

// Applies every waiting task message in order, without blocking, on the window thread: status
// texts, the generated block (with the clipboard copy a job asked for), findings and their
// report, comparison rows ("Checked token usage for {} compression levels."), the tree's secret
// markers, and the end of a job with its status ("Report saved to {}." and the like) and its
// usage event. Failed jobs show an error box.
void handle_task_messages(AppState& state);

// The thirteen details of `context_generated` / `context_generation_failed` for a run ending at
// `now`; `clipboard_clear` says no automatic copy failed.
metrics::MetricDetails generation_event_details(const GenerationRun& run, bool succeeded,
                                                bool clipboard_clear, Instant now);

}  // namespace zarovadav2::app
