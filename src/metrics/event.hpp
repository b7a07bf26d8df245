#pragma once

// A usage event and the queue of them the queue file holds, with their JSON forms and the fixed
// facts every event carries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "metrics/uuid.hpp"

namespace zarovadav2::metrics {

// Event-specific facts, kept sorted by the bytes of the key.
using MetricDetails = std::map<std::string, nlohmann::json>;

// The fixed facts every event carries.
inline constexpr std::uint8_t kEventSchemaVersion = 2;
inline constexpr std::string_view kEventClientName = "parcelon_v2";
inline constexpr std::string_view kEventPlatform = "linux";
inline constexpr std::string_view kEventArch = "x86_64";
inline constexpr std::string_view kEventPlanStatus = "unknown";
inline constexpr std::string_view kEventUiLanguage = "en";

// One usage event. The field order is the key order of the queue file and the value order of
// the array form its reader accepts.
struct MetricEvent {
  Uuid event_id;
  Uuid user_id;  // the installation's install_id
  std::string event_type;
  std::string local_time;  // RFC 3339, UTC, "+00:00"
  std::uint8_t schema_version = kEventSchemaVersion;
  std::string client_name;
  std::string ui_mode;
  std::string platform;
  std::string arch;
  Uuid session_id;
  std::string plan_status;
  std::string ui_language;
  std::string app_version;
  std::optional<std::uint64_t> token_count;  // 0 is a present count
  MetricDetails details;

  bool operator==(const MetricEvent&) const = default;
};

// The stored queue: the whole content of the queue file.
struct MetricsState {
  std::uint8_t version = 1;  // a value read from the file is carried through unchanged
  Uuid install_id;
  std::vector<MetricEvent> events;  // oldest first

  bool operator==(const MetricsState&) const = default;
};

// A state with a new install_id and an empty queue.
MetricsState new_metrics_state();

// Appends one event as a compact JSON object, keys in declaration order; "token_count" only when
// present and "details" only when not empty. Texts are UTF-8 with only '"', '\' and characters
// below U+0020 escaped.
void serialize_metric_event(const MetricEvent& event, std::string& output);

// The queue file's content: compact, keys "version", "install_id", "events", no final newline.
std::string serialize_metrics_state(const MetricsState& state);

// The event texts as the writers expect them: UTF-8, any stray byte replaced by U+FFFD, so that
// a bad byte from a recording site never costs the queue file.
MetricDetails utf8_details(MetricDetails details);
std::string utf8_event_type(std::string_view event_type);

}  // namespace zarovadav2::metrics
