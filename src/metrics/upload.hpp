#pragma once

// The metrics upload: the batch body, the single-event endpoint, one flush of the oldest queued
// events, and the body of the "metrics_flush" thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/client.hpp"
#include "metrics/event.hpp"
#include "support/error.hpp"

namespace zarovadav2::metrics {

inline constexpr std::size_t FLUSH_BATCH_SIZE = 25;
inline constexpr std::chrono::milliseconds BACKGROUND_FLUSH_BUDGET{5000};
inline constexpr std::chrono::milliseconds FINAL_FLUSH_BUDGET{750};

// {"events":[...]}: each event with its keys in alphabetical order, compact.
std::string serialize_batch_body(const std::vector<MetricEvent>& events);

// The batch endpoint with every trailing "/batch" removed and "/event" appended.
std::string single_event_endpoint(std::string_view batch_endpoint);

// Sends the oldest events (at most 25) in one request, falling back to the single-event endpoint
// for the oldest one on 404 or 405, and removes what the collector accepted. Only what the program
// itself records is sent (`as_recorded`): details it does not record are left out, and queued
// events it never records are removed from the queue unsent, each with a debug line. Does not
// look at `enabled`; callers do. The error is a transport failure or the queue file's write
// failure.
support::Result<void> flush_metrics(MetricsClient& client, std::chrono::milliseconds budget);

// Body of the "metrics_flush" thread: one flush with the background budget, then clears
// `flush_running` and lets go of the client.
void run_metrics_flush(std::shared_ptr<MetricsClient> client);

// The last flush of a run, before the program exits: `flush_metrics` with the final budget on a
// "metrics_final" thread, waited for at most `FINAL_FLUSH_WAIT`. The transport's budget does not
// bound the host name's lookup (a lost DNS answer holds it for the resolver's own timeout,
// seconds), so a flush still running then is left behind and the process exits past it; the
// events it has not removed stay queued for the next run. Runs inline when no thread can start.
inline constexpr std::chrono::milliseconds FINAL_FLUSH_WAIT = 2 * FINAL_FLUSH_BUDGET;
void flush_metrics_before_exit(const std::shared_ptr<MetricsClient>& client);

}  // namespace zarovadav2::metrics
