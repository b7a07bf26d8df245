#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarovadav2::metrics {

// A moment as whole seconds since 1970-01-01T00:00:00Z plus nanoseconds; wide enough for every
// year that RFC 3339 text can name.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  static Instant from(std::chrono::system_clock::time_point time);
  auto operator<=>(const Instant&) const = default;
};

// RFC 3339 in UTC with as many fraction digits as needed (none, 3, 6 or 9) and the offset
// written "+00:00": "2026-12-16T02:41:13.250+00:00".
std::string format_rfc3339_utc(Instant instant);

// Any RFC 3339 date-time ("T", "t" or a space between date and time, "Z", "z" or a +hh:mm/-hh:mm
// offset, a fraction of any length); nullopt when the text is not one.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace zarovadav2::metrics
