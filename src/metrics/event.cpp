#include "metrics/event.hpp"

#include "support/utf8.hpp"

namespace zarovadav2::metrics {
namespace {

void append_escaped(std::string_view text, std::string& output) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  size_t plain_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\')
      continue;
    output.append(text.data() + plain_start, i - plain_start);
    plain_start = i + 1;
    switch (byte) {
      case '"':
        output += "\\\"";
        break;
      case '\\':
        output += "\\\\";
        break;
      case '\b':
        output += "\\b";
        break;
      case '\f':
        output += "\\f";
        break;
      case '\n':
        output += "\\n";
        break;
      case '\r':
        output += "\\r";
        break;
      case '\t':
        output += "\\t";
        break;
      default:
        output += "\\u00";
        output += hex_digits[byte >> 4];
        output += hex_digits[byte & 0x0f];
    }
  }
  output.append(text.data() + plain_start, text.size() - plain_start);
}

void append_key(std::string_view key, std::string& output) {
  output += '"';
  output += key;
  output += "\":";
}

void append_text_field(std::string_view key, std::string_view text, std::string& output) {
  append_key(key, output);
  append_json_string(text, output);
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
    append_json_string(key, output);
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

void append_json_string(std::string_view text, std::string& output) {
  output += '"';
  // Replacing bad UTF-8 keeps a stray byte in a detail text from costing the whole queue.
  if (support::is_valid_utf8(text))
    append_escaped(text, output);
  else
    append_escaped(support::to_utf8_lossy(text), output);
  output += '"';
}

void append_json_value(const nlohmann::json& value, std::string& output) {
  // The common detail values by hand: the library's general writer costs more than the rest of
  // an event, and the whole queue is written on every recorded event.
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      append_json_string(value.get_ref<const std::string&>(), output);
      return;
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
    default:
      break;
  }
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
  append_json_string(event.app_version, output);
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
