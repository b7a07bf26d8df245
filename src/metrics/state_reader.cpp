// The strict reader of the queue file.
#include <string>
#include <vector>

#include "metrics/state_file.hpp"
#include "support/json.hpp"

namespace zarovadav2::metrics {
namespace {

// Builds the record field for an identifier held as a JSON string. The callback keeps a reference
// to `target`, so the object behind it must outlive the returned Field; both callers pass a member
// of an object that stays alive through their read_record call.
support::json::Field uuid_field(std::string_view name, Uuid& target) {
  return support::json::Field{name, support::json::Presence::Required,
                              [&target](support::json::Reader& reader) {
                                std::string text;
                                if (!reader.read(text))
                                  return false;
                                auto uuid = Uuid::parse(text);
                                if (!uuid)
                                  return reader.fail(fmt::format("invalid UUID `{}`", text));
                                // Assigned only after the parse succeeded, so a bad identifier
                                // leaves the target as it was.
                                target = *uuid;
                                return true;
                              }};
}

// Fills `event` in place, so after a false return it may be partly filled and must be dropped, as
// read_events does.
bool read_event(support::json::Reader& reader, MetricEvent& event) {
  return reader.read_record(
      "MetricEvent",
      {uuid_field("event_id", event.event_id), uuid_field("user_id", event.user_id),
       support::json::field("event_type", event.event_type),
       support::json::field("local_time", event.local_time),
       support::json::field("schema_version", event.schema_version),
       support::json::field("client_name", event.client_name),
       support::json::field("ui_mode", event.ui_mode),
       support::json::field("platform", event.platform), support::json::field("arch", event.arch),
       uuid_field("session_id", event.session_id),
       support::json::field("plan_status", event.plan_status),
       support::json::field("ui_language", event.ui_language),
       support::json::field("app_version", event.app_version),
       support::json::field("token_count", event.token_count,
                            support::json::Presence::RequiredInArray),
       support::json::optional_field("details", event.details)});
}

bool read_events(support::json::Reader& reader, std::vector<MetricEvent>& events) {
  return reader.read_array([&events](support::json::Reader& element) {
    // A fresh event for each element: an optional value missing here, such as the details, cannot
    // carry over from the element before.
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
  auto error = support::json::parse(
      text, support::json::Source::Text, [&state](support::json::Reader& reader) {
        return reader.read_record("MetricsState",
                                  {support::json::field("version", state.version),
                                   uuid_field("install_id", state.install_id),
                                   support::json::Field{"events", support::json::Presence::Optional,
                                                        [&state](support::json::Reader& events) {
                                                          // Events are appended to the list in `state`, which
                                                          // a file without this key leaves as it started.
                                                          return read_events(events, state.events);
                                                        }}});
      });
  // One bad event or identifier rejects the whole file. The half-filled state stays local and the
  // reader's message is dropped here, so callers learn only that nothing usable was read.
  if (error)
    return std::nullopt;
  return state;
}

}  // namespace zarovadav2::metrics
