#include "metrics/event.hpp"

namespace zarovadav2::metrics {
namespace {

void append_key(std::string_view key, std::string& output) {
  output += '"';
  output += key;
  output += "\":";
}

void append_text_field(std::string_view key, std::string_view text, std::string& output) {
  append_key(key, output);
  append_json_value(nlohmann::json(text), output);
  output += ',';
}

void append_uuid_field(std::string_view key, const Uuid& uuid, std::string& output) {
  append_key(key, output);
  output += '"';
  output += uuid.text();
  output += "\",";
}

void append_details(const MetricDetails& details, std::string& output) {
  output += '{';
  bool first = true;
  for (const auto& [key, value] : details) {
    if (!first)
      output += ',';
    first = false;
    append_json_value(nlohmann::json(key), output);
    output += ':';
    append_json_value(value, output);
  }
  output += '}';
}

}  // namespace

MetricsState new_metrics_state() {
  MetricsState state;
  state.install_id = new_random_uuid();
  return state;
}

void append_json_value(const nlohmann::json& value, std::string& output) {
  // Replacing bad UTF-8 keeps a stray byte in a detail text from costing the whole queue.
  output += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void serialize_metric_event(const MetricEvent& event, std::string& output) {
  output += '{';
  append_uuid_field("event_id", event.event_id, output);
  append_uuid_field("user_id", event.user_id, output);
  append_text_field("event_type", event.event_type, output);
  append_text_field("local_time", event.local_time, output);
  append_key("schema_version", output);
  output += std::to_string(event.schema_version);
  output += ',';
  append_text_field("client_name", event.client_name, output);
  append_text_field("ui_mode", event.ui_mode, output);
  append_text_field("platform", event.platform, output);
  append_text_field("arch", event.arch, output);
  append_uuid_field("session_id", event.session_id, output);
  append_text_field("plan_status", event.plan_status, output);
  append_text_field("ui_language", event.ui_language, output);
  append_key("app_version", output);
  append_json_value(nlohmann::json(event.app_version), output);
  if (event.token_count) {
    output += ",";
    append_key("token_count", output);
    output += std::to_string(*event.token_count);
  }
  if (!event.details.empty()) {
    output += ",";
    append_key("details", output);
    append_details(event.details, output);
  }
  output += '}';
}

std::string serialize_metrics_state(const MetricsState& state) {
  std::string output = "{\"version\":";
  output += std::to_string(state.version);
  output += ",\"install_id\":\"";
  output += state.install_id.text();
  output += "\",\"events\":[";
  for (size_t i = 0; i < state.events.size(); ++i) {
    if (i > 0)
      output += ',';
    serialize_metric_event(state.events[i], output);
  }
  output += "]}";
  return output;
}

}  // namespace zarovadav2::metrics
