#pragma once

#include <optional>

#include "metrics/event.hpp"

namespace zarovadav2::metrics {

// The queue file can be edited between runs, and what it holds goes to the collector: only what
// the program itself records may. Returns `event` with only the detail keys the program records
// for its type, each holding a value of the kind the program writes there (one of its words, a
// count, a flag, or null where it writes null), and a token count only for the type that carries
// one. Returns nothing for an event the program never records as it stands: a type outside its
// vocabulary, fixed facts (client, platform, version, ...) or a ui_mode other than its own, or a
// time that is not RFC 3339. Each dropped event and each event that loses details gets a debug
// line; the dropped texts themselves are never logged.
std::optional<MetricEvent> as_recorded(const MetricEvent& event);

}  // namespace zarovadav2::metrics
