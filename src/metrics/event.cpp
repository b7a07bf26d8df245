/*
 * Turns usage events and their queue into compact JSON by appending to a single string, and
 * repairs texts to UTF-8 beforehand. The repair belongs to the building of an event; the writers
 * here do none, so an event has to be repaired before it is queued. Commas need care when a field
 * is added: the required fields before app_version each end with one, app_version ends without,
 * and the optional fields after it bring their own in front.
 */
#include "metrics/event.hpp"

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::metrics {
namespace {

// The key is copied without escaping, so it must be a plain literal. Detail keys can hold other
// characters and go through append_string instead.
void append_key(std::string_view key, std::string& output) {
  output += '"';
  output += key;
  output += "\":";
}

// Ends with a comma, so it cannot write the last field of an object.
void append_text_field(std::string_view key, std::string_view text, std::string& output) {
  append_key(key, output);
  support::json::append_string(output, text);
  output += ',';
}

void append_uuid_field(std::string_view key, const Uuid& uuid, std::string& output) {
  append_key(key, output);
  output += '"';
  output += uuid.text();
  output += "\",";
}

void append_detail_value(const nlohmann::json& value, std::string& output) {
  // The common detail values by hand: a general writer per value costs more than the rest of
  // the event, and the whole queue is written on every recorded event.
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      support::json::append_string(output, value.get_ref<const std::string&>());
      return;
    // Unsigned numbers have their own case because the largest ones do not fit a signed read:
    // 18446744073709551615 would come out as -1.
    case nlohmann::json::value_t::number_unsigned:
      output += std::to_string(value.get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_integer:
      output += std::to_string(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::boolean:
      output += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::null:
      output += "null";
      return;
    // Floating-point numbers, arrays and objects end up here.
    default:
      output += support::json::to_text(value, support::json::Style::Compact);
  }
}

void append_details(const MetricDetails& details, std::string& output) {
  output += '{';
  bool first = true;
  for (const auto& [key, value] : details) {
    if (!first)
      output += ',';
    first = false;
    support::json::append_string(output, key);
    output += ':';
    append_detail_value(value, output);
  }
  output += '}';
}

std::string utf8_text(std::string text) {
  return support::is_valid_utf8(text) ? std::move(text) : support::to_utf8_lossy(text);
}

// Repairs strings at any depth by calling itself for array items and object members. Numbers,
// flags and null come back unchanged.
nlohmann::json utf8_value(nlohmann::json value) {
  if (value.is_string())
    return utf8_text(value.get<std::string>());
  if (value.is_array()) {
    for (nlohmann::json& item : value)
      item = utf8_value(std::move(item));
    return value;
  }
  if (value.is_object()) {
    // Keys cannot be changed in place, so the object is rebuilt. Two keys that differ only in a
    // bad byte, such as 'a' followed by 0xFE and 'a' followed by 0xFF, become the same text, and
    // the later value replaces the earlier.
    nlohmann::json object = nlohmann::json::object();
    for (auto& [key, item] : value.items())
      object[utf8_text(key)] = utf8_value(std::move(item));
    return object;
  }
  return value;
}

}  // namespace

MetricsState new_metrics_state() {
  MetricsState state;
  state.install_id = new_random_uuid();
  return state;
}

MetricDetails utf8_details(MetricDetails details) {
  // Rebuilt for the same reason as a nested object, and with the same outcome when two repaired
  // keys meet: the later one wins.
  MetricDetails clean;
  for (auto& [key, value] : details)
    clean.insert_or_assign(utf8_text(key), utf8_value(std::move(value)));
  return clean;
}

std::string utf8_event_type(std::string_view event_type) {
  return utf8_text(std::string(event_type));
}

void serialize_metric_event(const MetricEvent& event, std::string& output) {
  output += '{';
  append_uuid_field("event_id", event.event_id, output);
  append_uuid_field("user_id", event.user_id, output);
  append_text_field("event_type", event.event_type, output);
  append_text_field("local_time", event.local_time, output);
  append_key("schema_version", output);
  // to_string is needed here: appending the uint8_t itself would add the character with code 2,
  // not the digit "2".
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
  support::json::append_string(output, event.app_version);
  // Tests presence, not value: a count of 0 is written as "token_count":0, an absent one leaves
  // the key out.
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
  std::string output;
  // About what an event with the usual details takes: growing a large text by doubling costs
  // more than writing it.
  output.reserve(64 + state.events.size() * 768);
  output += "{\"version\":";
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
