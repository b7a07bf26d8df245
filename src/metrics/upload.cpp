#include "metrics/upload.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "metrics/recorded_facts.hpp"
#include "metrics/state_file.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "support/named_thread.hpp"

namespace zarovadav2::metrics {
namespace {

constexpr support::log::Logger kLog("zarovadav2::metrics");

nlohmann::json event_object(const MetricEvent& event) {
  // The library's objects keep their keys sorted, which is the order the collector expects.
  nlohmann::json object = {
      {"event_id", event.event_id.text()},
      {"user_id", event.user_id.text()},
      {"event_type", event.event_type},
      {"local_time", event.local_time},
      {"schema_version", event.schema_version},
      {"client_name", event.client_name},
      {"ui_mode", event.ui_mode},
      {"platform", event.platform},
      {"arch", event.arch},
      {"session_id", event.session_id.text()},
      {"plan_status", event.plan_status},
      {"ui_language", event.ui_language},
      {"app_version", event.app_version},
  };
  if (event.token_count)
    object["token_count"] = *event.token_count;
  if (!event.details.empty())
    object["details"] = event.details;
  return object;
}

bool is_success(std::uint16_t status) {
  return status >= 200 && status <= 299;
}

// How many of the batch's oldest events the collector took, or the transport's error.
support::Result<size_t> deliver(MetricsClient& client, const std::vector<MetricEvent>& batch,
                                std::chrono::milliseconds budget) {
  MetricsTransport& transport = *client.transport;
  support::Result<std::uint16_t> status =
      transport.post_json(client.endpoint, serialize_batch_body(batch), budget);
  if (!status)
    return std::move(status).error();
  if (is_success(*status) || *status == 422)
    return batch.size();
  if (*status != 404 && *status != 405)
    return size_t{0};

  std::string single_body;
  serialize_metric_event(batch.front(), single_body);
  // The fallback gets the whole budget again, as the batch request did.
  support::Result<std::uint16_t> single_status =
      transport.post_json(single_event_endpoint(client.endpoint), single_body, budget);
  if (!single_status)
    return std::move(single_status).error();
  return is_success(*single_status) ? size_t{1} : size_t{0};
}

}  // namespace

std::string serialize_batch_body(const std::vector<MetricEvent>& events) {
  nlohmann::json list = nlohmann::json::array();
  for (const MetricEvent& event : events)
    list.push_back(event_object(event));
  return support::json::to_text(nlohmann::json{{"events", std::move(list)}},
                                support::json::Style::Compact);
}

std::string single_event_endpoint(std::string_view batch_endpoint) {
  while (batch_endpoint.ends_with("/batch"))
    batch_endpoint.remove_suffix(6);
  return std::string(batch_endpoint) + "/event";
}

namespace {

// The oldest events of the queue (at most a batch) as the program itself records them
// (`as_recorded`), so that nothing else written into the queue file is ever uploaded. Queued
// events the program never records are removed on the way, and the file rewritten without them.
std::vector<MetricEvent> recorded_batch(MetricsClient& client) {
  std::vector<MetricEvent>& events = client.state.events;
  std::vector<MetricEvent> batch;
  std::vector<Uuid> foreign;
  for (const MetricEvent& event : events) {
    if (batch.size() == FLUSH_BATCH_SIZE)
      break;
    if (std::optional<MetricEvent> recorded = as_recorded(event))
      batch.push_back(std::move(*recorded));
    else
      foreign.push_back(event.event_id);
  }
  if (foreign.empty())
    return batch;
  std::erase_if(events, [&](const MetricEvent& event) {
    return std::find(foreign.begin(), foreign.end(), event.event_id) != foreign.end();
  });
  if (support::Result<void> written = persist_metrics_state(client.state_path, client.state);
      !written)
    kLog.debug("Unable to persist metrics queue: {}", written.error().message());
  return batch;
}

}  // namespace

support::Result<void> flush_metrics(MetricsClient& client, std::chrono::milliseconds budget) {
  std::vector<MetricEvent> batch;
  {
    std::lock_guard lock(client.state_mutex);
    batch = recorded_batch(client);
  }
  if (batch.empty())
    return {};
  if (!client.transport)
    return support::Error("No transport for the metrics upload");

  support::Result<size_t> delivered = deliver(client, batch, budget);
  if (!delivered)
    return std::move(delivered).error();
  if (*delivered == 0)
    return {};

  std::vector<Uuid> delivered_ids;
  for (size_t i = 0; i < *delivered; ++i)
    delivered_ids.push_back(batch[i].event_id);
  std::lock_guard lock(client.state_mutex);
  // By identifier: events recorded meanwhile stay, and an overlapping upload that already
  // removed some of these finds nothing to remove.
  std::erase_if(client.state.events, [&](const MetricEvent& event) {
    return std::find(delivered_ids.begin(), delivered_ids.end(), event.event_id) !=
           delivered_ids.end();
  });
  return persist_metrics_state(client.state_path, client.state);
}

void run_metrics_flush(std::shared_ptr<MetricsClient> client) {
  try {
    (void)flush_metrics(*client, BACKGROUND_FLUSH_BUDGET);
  } catch (...) {
    // An upload failure is never shown; the events stay queued for the next attempt.
  }
  client->flush_running = false;
  client.reset();
}

void flush_metrics_before_exit(const std::shared_ptr<MetricsClient>& client) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  support::Result<std::thread> thread =
      support::try_start_named_thread("metrics_final", [client, finished] {
        try {
          (void)flush_metrics(*client, FINAL_FLUSH_BUDGET);
        } catch (...) {
          // As in the background flush: never shown, the events stay queued.
        }
        finished->set_value();
      });
  if (!thread) {
    (void)flush_metrics(*client, FINAL_FLUSH_BUDGET);
    return;
  }
  thread->detach();
  done.wait_for(FINAL_FLUSH_WAIT);
}

}  // namespace zarovadav2::metrics
