#pragma once

// Time stamps as text: RFC 3339 in local time and UTC, the local date and time of reports, the
// reading of RFC 3339, and Unix seconds; and the calling thread's CPU time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarovadav2::support {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 in the local time zone with a colon offset, never "Z":
// "2025-03-07T14:05:09+01:00", "2025-03-07T14:05:09.500+01:00". The fraction of the second is
// left out when zero, else written with 3, 6 or 9 digits, the fewest that hold it exactly.
std::string format_rfc3339_local(SystemTime time);

// The same form in UTC, the offset written "+00:00".
std::string format_rfc3339_utc(SystemTime time);

// Local date and time as "%Y-%m-%d %H:%M:%S" ("2025-03-07 14:05:09"), the form of report texts.
std::string format_local_date_time(SystemTime time);

// Reads an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", an optional fraction of any length (cut to
// nanoseconds), then "Z" or "+HH:MM"/"-HH:MM". "t", "z" and a space in place of "T" are accepted;
// a leap second (:60) counts as the next second. Times outside the clock's range (after 2262,
// before 1677) give its last or first time point. Nothing for any other text.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for earlier times.
std::uint64_t unix_seconds(SystemTime time);

// The CPU time the calling thread has used. A system call (about 1.6 us on a virtual machine,
// against 30 ns for the steady clock): read it seldom.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace zarovadav2::support
