/*
 * Keeps the process's queue of usage events in memory and on disk. Opening a client loads the
 * stored queue, drops stale events and settles the on/off switch. Recording then stamps an event,
 * appends it, rewrites the queue file and leaves the upload to a detached thread, unless one is
 * already marked as running. Recording and switching off both change the queue and its file under
 * the state mutex, while the two flags are atomics read without it.
 */
#include "metrics/client.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "metrics/state_file.hpp"
#include "metrics/upload.hpp"
#include "records/version.hpp"
#include "support/log.hpp"
#include "support/named_thread.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::metrics {
namespace {

constexpr support::log::Logger kLog("zarovadav2::metrics");

// record_metric calls this with state_mutex held, since install_id is read from the guarded state.
// The fixed facts set here are the ones as_recorded compares later, so both places must use the
// same constants.
MetricEvent build_event(const MetricsClient& client, std::string_view event_type,
                        std::optional<std::uint64_t> token_count, MetricDetails details) {
  MetricEvent event;
  event.event_id = new_random_uuid();
  event.user_id = client.state.install_id;
  event.event_type = utf8_event_type(event_type);
  event.local_time = support::format_rfc3339_utc(std::chrono::system_clock::now());
  event.schema_version = kEventSchemaVersion;
  event.client_name = kEventClientName;
  event.ui_mode = client.ui_mode;
  event.platform = kEventPlatform;
  event.arch = kEventArch;
  event.session_id = client.session_id;
  event.plan_status = kEventPlanStatus;
  event.ui_language = kEventUiLanguage;
  event.app_version = records::kAppVersion;
  event.token_count = token_count;
  event.details = utf8_details(std::move(details));
  return event;
}

void start_flush_thread(const std::shared_ptr<MetricsClient>& client) {
  // The exchange sets the flag and returns its old value in one step, so of two threads recording
  // at once only one goes on to start an upload.
  if (client->flush_running.exchange(true))
    return;
  // The lambda holds its own shared_ptr, which keeps the client alive for the detached thread
  // after the caller drops its handle.
  support::Result<std::thread> thread = support::try_start_named_thread(
      "metrics_flush", [client]() mutable { run_metrics_flush(std::move(client)); });
  if (thread)
    thread->detach();
  else
    client->flush_running = false;  // the next recorded event tries again
}

}  // namespace

bool metrics_switch_is_on(const char* value) {
  // The null test comes first because a string_view must not be built from a null pointer. Values
  // such as "true", "01" or "" leave the switch off.
  return value != nullptr && std::string_view(value) == "1";
}

bool metrics_env_flags() {
  return metrics_switch_is_on(std::getenv("PARCELON_NO_METRICS")) ||
         metrics_switch_is_on(std::getenv("PARCELON_TEST_MODE"));
}

std::string metrics_endpoint_from(const char* value) {
  if (value != nullptr && support::is_valid_utf8(value))
    return value;
  return std::string(kBuiltInBatchEndpoint);
}

void drop_stale_events(MetricsState& state, support::SystemTime now) {
  // 172800 seconds are two days: with `now` at noon on the 10th, the cutoff is noon on the 8th.
  support::SystemTime cutoff = now - std::chrono::seconds(EVENT_RETENTION_SECONDS);
  std::erase_if(state.events, [&](const MetricEvent& event) {
    auto recorded = support::parse_rfc3339(event.local_time);
    return !recorded || *recorded < cutoff;
  });
}

std::shared_ptr<MetricsClient> open_metrics_client(MetricsClientSetup setup) {
  auto client = std::make_shared<MetricsClient>();
  client->ui_mode = std::move(setup.ui_mode);
  client->state_path = std::move(setup.state_path);
  // No lock is needed while this function holds the only pointer to the client. A failed load
  // gives a new install_id along with the empty queue.
  client->state = load_metrics_state(client->state_path).value_or(new_metrics_state());
  // Taken before the stale events go: a queue of nothing but stale events is empty after the next
  // line, yet its file must still be overwritten when metrics are off.
  const bool stored_events = !client->state.events.empty();
  drop_stale_events(client->state, setup.now);

  bool enabled = setup.analytics_enabled && !metrics_env_flags();
  client->enabled = enabled;
  // Switched off, the stored queue is emptied, stale events and all: none stays on the disk.
  if (!enabled && stored_events) {
    client->state.events.clear();
    // Dropped silently: the next write tries again.
    (void)persist_metrics_state(client->state_path, client->state);
  }
  client->session_id = new_random_uuid();
  client->endpoint = std::move(setup.endpoint);
  client->transport = std::move(setup.transport);
  return client;
}

std::shared_ptr<MetricsClient> init_metrics(std::string_view ui_mode, bool analytics_enabled) {
  MetricsClientSetup setup;
  setup.ui_mode = std::string(ui_mode);
  setup.state_path = metrics_state_path();
  setup.endpoint = metrics_endpoint_from(std::getenv("PARCELON_METRICS_URL"));
  setup.transport = std::make_shared<HttpMetricsTransport>();
  setup.analytics_enabled = analytics_enabled;
  setup.now = std::chrono::system_clock::now();
  return open_metrics_client(std::move(setup));
}

void record_metric(const std::shared_ptr<MetricsClient>& client, std::string_view event_type,
                   std::optional<std::uint64_t> token_count, MetricDetails details) {
  if (!client || !client->enabled)
    return;
  {
    std::lock_guard lock(client->state_mutex);
    auto& events = client->state.events;
    events.push_back(build_event(*client, event_type, token_count, std::move(details)));
    // Drops from the front, where the oldest events are. If 1200 events were loaded, the next one
    // makes 1201 and the first 201 go.
    if (events.size() > MAX_QUEUED_EVENTS)
      events.erase(events.begin(), events.end() - MAX_QUEUED_EVENTS);
    support::Result<void> written = persist_metrics_state(client->state_path, client->state);
    if (!written)
      kLog.debug("Unable to persist metrics queue: {}", written.error().message());
  }
  // Read again because metrics may have been switched off during the write, and then no upload
  // should start.
  if (client->enabled)
    start_flush_thread(client);
}

void set_metrics_enabled(MetricsClient& client, bool analytics_enabled) {
  // Set before the queue is emptied, so that later record_metric calls already return at their
  // first check. Switching on leaves the queue as it is.
  client.enabled = analytics_enabled && !metrics_env_flags();
  if (client.enabled)
    return;
  std::lock_guard lock(client.state_mutex);
  client.state.events.clear();
  support::Result<void> written = persist_metrics_state(client.state_path, client.state);
  if (!written)
    kLog.debug("Unable to clear disabled metrics queue: {}", written.error().message());
}

}  // namespace zarovadav2::metrics
