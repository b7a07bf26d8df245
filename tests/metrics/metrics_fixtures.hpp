/*
 * Builds metric events and identifiers that are the same on every run, so tests can write out the
 * expected text and tell by number which events were kept or dropped.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metrics/event.hpp"
#include "metrics/uuid.hpp"
#include "records/version.hpp"

namespace testing_support {

// The number goes big-endian into the last four bytes, and 0x40 and 0x80 mark version 4 and its
// variant. So numbered_uuid(0xee, 2) reads ee000000-0000-4000-8000-000000000002.
inline zarovadav2::metrics::Uuid numbered_uuid(std::uint8_t high, std::uint32_t number) {
  zarovadav2::metrics::Uuid uuid;
  uuid.bytes[0] = high;
  uuid.bytes[6] = 0x40;
  uuid.bytes[8] = 0x80;
  uuid.bytes[12] = static_cast<std::uint8_t>(number >> 24);
  uuid.bytes[13] = static_cast<std::uint8_t>(number >> 16);
  uuid.bytes[14] = static_cast<std::uint8_t>(number >> 8);
  uuid.bytes[15] = static_cast<std::uint8_t>(number);
  return uuid;
}

// A complete event, as the program records it, whose identifier tells its number.
inline zarovadav2::metrics::MetricEvent numbered_event(std::uint32_t number) {
  namespace m = zarovadav2::metrics;
  // token_count is not set below, so the count is absent unless a test adds one; schema_version
  // keeps the value the type gives it.
  m::MetricEvent event;
  event.event_id = numbered_uuid(0xee, number);
  event.user_id = numbered_uuid(0x11, 1);
  event.event_type = "compression_compare_completed";
  event.local_time = "2026-12-16T02:41:13.250+00:00";
  event.client_name = m::kEventClientName;
  event.ui_mode = "cli";
  event.platform = m::kEventPlatform;
  event.arch = m::kEventArch;
  event.session_id = numbered_uuid(0x55, 1);
  event.plan_status = m::kEventPlanStatus;
  event.ui_language = m::kEventUiLanguage;
  event.app_version = zarovadav2::records::kAppVersion;
  event.details = {{"level_count", number}};
  return event;
}

inline std::vector<zarovadav2::metrics::MetricEvent> numbered_events(std::uint32_t first,
                                                                     std::uint32_t count) {
  std::vector<zarovadav2::metrics::MetricEvent> events;
  for (std::uint32_t i = 0; i < count; ++i)
    events.push_back(numbered_event(first + i));
  return events;
}

}  // namespace testing_support
