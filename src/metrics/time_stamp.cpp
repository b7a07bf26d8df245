/*
 * Turns a clock time into an Instant, and an Instant into RFC 3339 text and back. Parsing walks
 * the text from left to right with one shared position: each helper checks for the end of the text
 * and moves the position past what it accepted, and parse_rfc3339 gives up at the first one that
 * fails. The date and the time of day are range-checked only once the whole text has matched.
 */
#include "metrics/time_stamp.hpp"

#include <fmt/format.h>

namespace zarovadav2::metrics {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> read_digits(std::string_view text, size_t& pos, size_t count) {
  if (pos + count > text.size())
    return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool read_char(std::string_view text, size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected)
    return false;
  ++pos;
  return true;
}

// Nanoseconds from a fraction's digits; digits past the ninth do not count.
std::optional<std::uint32_t> read_fraction(std::string_view text, size_t& pos) {
  size_t start = pos;
  std::uint32_t nanoseconds = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Later digits are still stepped over, so that the offset is found behind them, but adding
    // them could overflow 32 bits.
    if (pos - start < 9)
      nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
  }
  size_t digits = pos - start;
  if (digits == 0)
    return std::nullopt;
  // Scales a short fraction up to nine digits: ".25" is read as 25 and multiplied by ten seven
  // times, giving 250000000.
  for (size_t i = digits; i < 9; ++i)
    nanoseconds *= 10;
  return nanoseconds;
}

// Offset east of UTC in seconds.
std::optional<std::int64_t> read_offset(std::string_view text, size_t& pos) {
  if (pos >= text.size())
    return std::nullopt;
  char sign = text[pos++];
  if (sign == 'Z' || sign == 'z')
    return 0;
  if (sign != '+' && sign != '-')
    return std::nullopt;
  auto hours = read_digits(text, pos, 2);
  if (!hours || !read_char(text, pos, ':'))
    return std::nullopt;
  auto minutes = read_digits(text, pos, 2);
  if (!minutes || *hours > 23 || *minutes > 59)
    return std::nullopt;
  std::int64_t offset = *hours * 3600 + *minutes * 60;
  return sign == '-' ? -offset : offset;
}

}  // namespace

Instant Instant::from(std::chrono::system_clock::time_point time) {
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  // Rounds down, not towards zero, because the nanoseconds are unsigned and count forward from the
  // second: 0.25 s before 1970 becomes second -1 plus 750000000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  return Instant{seconds.count(), static_cast<std::uint32_t>((since_epoch - seconds).count())};
}

std::string format_rfc3339_utc(Instant instant) {
  std::int64_t days = instant.seconds / seconds_per_day;
  std::int64_t second_of_day = instant.seconds % seconds_per_day;
  // Division rounds towards zero, so a time before 1970 needs moving into the day before: second
  // -1 gives day 0 and -1, corrected to day -1 and 86399, which is 1969-12-31T23:59:59.
  if (second_of_day < 0) {
    second_of_day += seconds_per_day;
    --days;
  }
  std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60);
  std::uint32_t nanos = instant.nanoseconds;
  // A whole second gets no fraction. Otherwise the shortest of three widths that loses nothing is
  // used, padded with zeros: 5000000 ns is written ".005".
  if (nanos == 0) {
  } else if (nanos % 1000000 == 0) {
    out += fmt::format(".{:03}", nanos / 1000000);
  } else if (nanos % 1000 == 0) {
    out += fmt::format(".{:06}", nanos / 1000);
  } else {
    out += fmt::format(".{:09}", nanos);
  }
  out += "+00:00";
  return out;
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
  size_t pos = 0;
  auto year = read_digits(text, pos, 4);
  if (!year || !read_char(text, pos, '-'))
    return std::nullopt;
  auto month = read_digits(text, pos, 2);
  if (!month || !read_char(text, pos, '-'))
    return std::nullopt;
  auto day = read_digits(text, pos, 2);
  if (!day || pos >= text.size())
    return std::nullopt;
  char separator = text[pos++];
  if (separator != 'T' && separator != 't' && separator != ' ')
    return std::nullopt;
  auto hour = read_digits(text, pos, 2);
  if (!hour || !read_char(text, pos, ':'))
    return std::nullopt;
  auto minute = read_digits(text, pos, 2);
  if (!minute || !read_char(text, pos, ':'))
    return std::nullopt;
  auto second = read_digits(text, pos, 2);
  if (!second)
    return std::nullopt;
  std::uint32_t nanoseconds = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    auto fraction = read_fraction(text, pos);
    if (!fraction)
      return std::nullopt;
    nanoseconds = *fraction;
  }
  auto offset = read_offset(text, pos);
  // Text left over after the offset makes the whole input invalid.
  if (!offset || pos != text.size())
    return std::nullopt;

  std::chrono::year_month_day date{std::chrono::year{*year},
                                   std::chrono::month{static_cast<unsigned>(*month)},
                                   std::chrono::day{static_cast<unsigned>(*day)}};
  // Rejects dates such as 30 February before the conversion to days, which is meaningful only for
  // a real date.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;
  // Negative before 1970. For "1970-01-02T01:00:00+02:00" this is 1, and the sum below is 86400 +
  // 3600 - 7200 = 82800, or 23:00 UTC on 1 January.
  std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  // A leap second (:60) counts as the first second of the next minute.
  std::int64_t seconds = days * seconds_per_day + *hour * 3600 + *minute * 60 + *second - *offset;
  return Instant{seconds, nanoseconds};
}

}  // namespace zarovadav2::metrics
