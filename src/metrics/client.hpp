#pragma once

// The usage-metrics client: the process's one handle and its event queue, the switches that turn
// it off, and the recording of an event, uploaded on a "metrics_flush" thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/event.hpp"
#include "metrics/transport.hpp"
#include "metrics/uuid.hpp"
#include "support/time.hpp"

namespace zarovadav2::metrics {

inline constexpr std::int64_t EVENT_RETENTION_SECONDS = 172800;  // 48 hours
inline constexpr std::size_t MAX_QUEUED_EVENTS = 1000;

// The reserved ".invalid" host never resolves: no collector runs for this project, so nothing
// leaves the machine unless PARCELON_METRICS_URL names one.
inline constexpr std::string_view kBuiltInBatchEndpoint =
    "https://metrics.parcelon.invalid/idea/prcl-metrics/batch";

// The `ui_mode` words: command-line runs and the desktop window.
inline constexpr std::string_view kCliUiMode = "cli";
inline constexpr std::string_view kDesktopUiMode = "desktop";

// The process's one metrics handle, shared by its owner and each running upload thread.
struct MetricsClient {
  std::string ui_mode;
  std::filesystem::path state_path;
  std::string endpoint;  // the batch upload URL
  std::shared_ptr<MetricsTransport> transport;
  Uuid session_id;

  // Guards `state` and every write of the queue file once the client is shared.
  std::mutex state_mutex;
  MetricsState state;

  std::atomic<bool> enabled{false};
  // A "metrics_flush" thread started by record_metric is running.
  std::atomic<bool> flush_running{false};
};

// What creating a client needs from its surroundings.
struct MetricsClientSetup {
  std::string ui_mode;
  std::filesystem::path state_path;
  std::string endpoint;
  std::shared_ptr<MetricsTransport> transport;
  bool analytics_enabled = false;
  support::SystemTime now;
};

// Creates the client from the settings' flag, the queue file and the environment. Never fails
// and reports nothing.
std::shared_ptr<MetricsClient> init_metrics(std::string_view ui_mode, bool analytics_enabled);

// The same with the queue file's path, the endpoint, the transport and the clock given: loads the
// queue (a fresh one on any failure), drops stale events and applies the switches.
std::shared_ptr<MetricsClient> open_metrics_client(MetricsClientSetup setup);

// Queues one event, writes the queue file and starts a background upload when none runs. Does
// nothing while metrics are off. Failures reach the debug log only.
void record_metric(const std::shared_ptr<MetricsClient>& client, std::string_view event_type,
                   std::optional<std::uint64_t> token_count, MetricDetails details);

// Switching off, or on while the environment forbids it, empties the queue and its file.
void set_metrics_enabled(MetricsClient& client, bool analytics_enabled);

// True when PARCELON_NO_METRICS or PARCELON_TEST_MODE holds exactly "1".
bool metrics_env_flags();

// A switch variable's value counts only when it is exactly "1".
bool metrics_switch_is_on(const char* value);

// PARCELON_METRICS_URL's value when set and valid UTF-8 (empty included), else the built-in one.
std::string metrics_endpoint_from(const char* value);

// Removes events whose local_time is not RFC 3339 or lies more than 48 hours before `now`; an
// event exactly at the cutoff stays.
void drop_stale_events(MetricsState& state, support::SystemTime now);

}  // namespace zarovadav2::metrics
