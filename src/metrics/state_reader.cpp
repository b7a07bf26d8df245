// The strict reader of the queue file.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "metrics/state_file.hpp"

namespace zarovadav2::metrics {
namespace {

using nlohmann::json;

// The queue file's objects whose keys must not repeat: the state and each event. Objects inside
// details (and in skipped values) keep their last value for a repeated key.
class RepeatedKeyFinder {
 public:
  bool found() const { return found_; }

  bool on_event(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open(/*is_array=*/false);
        break;
      case json::parse_event_t::array_start:
        open(/*is_array=*/true);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames_.pop_back();
        break;
      case json::parse_event_t::key:
        on_key(parsed.get_ref<const std::string&>());
        break;
      case json::parse_event_t::value:
        if (!frames_.empty() && frames_.back().is_array)
          ++frames_.back().next_index;
        break;
    }
    return true;
  }

 private:
  enum class Role { State, EventList, Event, Other };
  struct Frame {
    Role role = Role::Other;
    bool is_array = false;
    std::set<std::string> keys;
    std::string last_key;
    size_t next_index = 0;
  };

  Role role_of_new_container() {
    if (frames_.empty())
      return Role::State;
    Frame& parent = frames_.back();
    size_t index = parent.is_array ? parent.next_index++ : 0;
    switch (parent.role) {
      case Role::State:
        if (parent.is_array ? index == 2 : parent.last_key == "events")
          return Role::EventList;
        return Role::Other;
      case Role::EventList:
        return Role::Event;
      default:
        return Role::Other;
    }
  }

  void open(bool is_array) {
    Frame frame;
    frame.role = role_of_new_container();
    frame.is_array = is_array;
    frames_.push_back(std::move(frame));
  }

  void on_key(const std::string& key) {
    Frame& frame = frames_.back();
    bool keys_must_be_unique = frame.role == Role::State || frame.role == Role::Event;
    if (keys_must_be_unique && !frame.keys.insert(key).second)
      found_ = true;
    frame.last_key = key;
  }

  std::vector<Frame> frames_;
  bool found_ = false;
};

std::optional<std::uint64_t> read_unsigned(const json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)  // "-0"
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

bool read_u8(const json& value, std::uint8_t& out) {
  auto number = read_unsigned(value);
  if (!number || *number > 255)
    return false;
  out = static_cast<std::uint8_t>(*number);
  return true;
}

bool read_text(const json& value, std::string& out) {
  if (!value.is_string())
    return false;
  out = value.get<std::string>();
  return true;
}

bool read_uuid(const json& value, Uuid& out) {
  if (!value.is_string())
    return false;
  auto uuid = Uuid::parse(value.get_ref<const std::string&>());
  if (!uuid)
    return false;
  out = *uuid;
  return true;
}

bool read_token_count(const json& value, std::optional<std::uint64_t>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  out = read_unsigned(value);
  return out.has_value();
}

bool read_details(const json& value, MetricDetails& out) {
  if (!value.is_object())
    return false;
  out.clear();
  for (const auto& [key, entry] : value.items())
    out.emplace(key, entry);
  return true;
}

constexpr std::array<std::string_view, 15> event_keys = {
    "event_id",    "user_id",     "event_type",  "local_time",  "schema_version",
    "client_name", "ui_mode",     "platform",    "arch",        "session_id",
    "plan_status", "ui_language", "app_version", "token_count", "details"};
constexpr size_t token_count_field = 13;
constexpr size_t details_field = 14;

bool read_event_field(size_t field, const json& value, MetricEvent& event) {
  switch (field) {
    case 0:
      return read_uuid(value, event.event_id);
    case 1:
      return read_uuid(value, event.user_id);
    case 2:
      return read_text(value, event.event_type);
    case 3:
      return read_text(value, event.local_time);
    case 4:
      return read_u8(value, event.schema_version);
    case 5:
      return read_text(value, event.client_name);
    case 6:
      return read_text(value, event.ui_mode);
    case 7:
      return read_text(value, event.platform);
    case 8:
      return read_text(value, event.arch);
    case 9:
      return read_uuid(value, event.session_id);
    case 10:
      return read_text(value, event.plan_status);
    case 11:
      return read_text(value, event.ui_language);
    case 12:
      return read_text(value, event.app_version);
    case token_count_field:
      return read_token_count(value, event.token_count);
    case details_field:
      return read_details(value, event.details);
  }
  return false;
}

std::optional<MetricEvent> read_event(const json& value) {
  MetricEvent event;
  if (value.is_array()) {
    if (value.size() < 14 || value.size() > 15)
      return std::nullopt;
    for (size_t field = 0; field < value.size(); ++field) {
      if (!read_event_field(field, value[field], event))
        return std::nullopt;
    }
    return event;
  }
  if (!value.is_object())
    return std::nullopt;
  std::array<bool, 15> seen{};
  for (const auto& [key, entry] : value.items()) {
    for (size_t field = 0; field < event_keys.size(); ++field) {
      if (key != event_keys[field])
        continue;
      if (!read_event_field(field, entry, event))
        return std::nullopt;
      seen[field] = true;
    }
  }
  for (size_t field = 0; field < token_count_field; ++field) {
    if (!seen[field])
      return std::nullopt;
  }
  return event;
}

bool read_events(const json& value, std::vector<MetricEvent>& out) {
  if (!value.is_array())
    return false;
  for (const json& entry : value) {
    auto event = read_event(entry);
    if (!event)
      return false;
    out.push_back(std::move(*event));
  }
  return true;
}

std::optional<MetricsState> read_state(const json& value) {
  MetricsState state;
  if (value.is_array()) {
    if (value.size() < 2 || value.size() > 3)
      return std::nullopt;
    if (!read_u8(value[0], state.version) || !read_uuid(value[1], state.install_id))
      return std::nullopt;
    if (value.size() == 3 && !read_events(value[2], state.events))
      return std::nullopt;
    return state;
  }
  if (!value.is_object())
    return std::nullopt;
  bool has_version = false;
  bool has_install_id = false;
  for (const auto& [key, entry] : value.items()) {
    if (key == "version") {
      has_version = read_u8(entry, state.version);
      if (!has_version)
        return std::nullopt;
    } else if (key == "install_id") {
      has_install_id = read_uuid(entry, state.install_id);
      if (!has_install_id)
        return std::nullopt;
    } else if (key == "events") {
      if (!read_events(entry, state.events))
        return std::nullopt;
    }
  }
  if (!has_version || !has_install_id)
    return std::nullopt;
  return state;
}

}  // namespace

std::optional<MetricsState> parse_metrics_state(std::string_view text) {
  // The JSON library would skip a byte-order mark; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::nullopt;
  RepeatedKeyFinder finder;
  json::parser_callback_t callback = [&finder](int, json::parse_event_t event, json& parsed) {
    return finder.on_event(event, parsed);
  };
  json value = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (value.is_discarded() || finder.found())
    return std::nullopt;
  return read_state(value);
}

}  // namespace zarovadav2::metrics
