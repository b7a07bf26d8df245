// The strict reader of the queue file.
#include <string>
#include <vector>

#include "metrics/state_file.hpp"
#include "support/json.hpp"

namespace zarovadav2::metrics {
namespace {

json::Field uuid_field(std::string_view name, Uuid& target) {
  return json::Field{name, json::Presence::Required, [&target](json::Reader& reader) {
                       std::string text;
                       if (!reader.read(text))
                         return false;
                       auto uuid = Uuid::parse(text);
                       if (!uuid)
                         return reader.fail(fmt::format("invalid UUID `{}`", text));
                       target = *uuid;
                       return true;
                     }};
}

bool read_event(json::Reader& reader, MetricEvent& event) {
  return reader.read_record(
      "MetricEvent",
      {uuid_field("event_id", event.event_id), uuid_field("user_id", event.user_id),
       json::field("event_type", event.event_type), json::field("local_time", event.local_time),
       json::field("schema_version", event.schema_version),
       json::field("client_name", event.client_name), json::field("ui_mode", event.ui_mode),
       json::field("platform", event.platform), json::field("arch", event.arch),
       uuid_field("session_id", event.session_id), json::field("plan_status", event.plan_status),
       json::field("ui_language", event.ui_language), json::field("app_version", event.app_version),
       json::field("token_count", event.token_count, json::Presence::RequiredInArray),
       json::optional_field("details", event.details)});
}

bool read_events(json::Reader& reader, std::vector<MetricEvent>& events) {
  return reader.read_array([&events](json::Reader& element) {
    MetricEvent event;
    if (!read_event(element, event))
      return false;
    events.push_back(std::move(event));
    return true;
  });
}

}  // namespace

std::optional<MetricsState> parse_metrics_state(std::string_view text) {
  MetricsState state;
  auto error = json::parse(text, json::Source::Text, [&state](json::Reader& reader) {
    return reader.read_record(
        "MetricsState",
        {json::field("version", state.version), uuid_field("install_id", state.install_id),
         json::Field{"events", json::Presence::Optional, [&state](json::Reader& events) {
                       return read_events(events, state.events);
                     }}});
  });
  if (error)
    return std::nullopt;
  return state;
}

}  // namespace zarovadav2::metrics
