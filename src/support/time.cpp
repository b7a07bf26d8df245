/*
 * Converts system clock times to RFC 3339 text and back, and reads clock values as plain counts.
 * Formatting splits a time into `Civil` fields, through the C library for local time and chrono's
 * calendar for UTC, then joins date, fraction and offset. Parsing moves one `Reader` left to right
 * over the text, and the first mismatch ends it with nullopt. Both directions floor to whole
 * seconds, so that times before 1970 keep a fraction that counts forward.
 */
#include "support/time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace zarovadav2::support {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

struct Civil {
  int year;
  unsigned month;
  unsigned day;
  int hour;
  int minute;
  int second;
};

// Picks the shortest of no, three, six or nine digits that loses nothing. Flooring keeps the
// fraction from going negative: 0.25 s before 1970 floors to -1 s and leaves ".750".
std::string fraction_text(SystemTime time) {
  const auto nanos =
      std::chrono::duration_cast<nanoseconds>(time - std::chrono::floor<seconds>(time)).count();
  if (nanos == 0)
    return "";
  if (nanos % 1'000'000 == 0)
    return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0)
    return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

// The sign is taken off before dividing, or both fields could come out negative: -12600 gives 210
// minutes and "-03:30". Seconds left over in an offset are dropped.
std::string offset_text(long offset_seconds) {
  const char sign = offset_seconds < 0 ? '-' : '+';
  const long minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

std::string civil_text(const Civil& c) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

Civil civil_from_tm(const std::tm& tm) {
  return {tm.tm_year + 1900,
          static_cast<unsigned>(tm.tm_mon + 1),
          static_cast<unsigned>(tm.tm_mday),
          tm.tm_hour,
          tm.tm_min,
          tm.tm_sec};
}

// Floored first, so that the second shown is the one `fraction_text` measures from, also before
// 1970.
std::tm local_tm(SystemTime time) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(time));
  std::tm tm{};
  localtime_r(&whole, &tm);
  return tm;
}

// A cursor over the text being parsed.
struct Reader {
  std::string_view text;
  std::size_t at = 0;

  // On failure the cursor stays after the digits already read, so a caller must give up rather
  // than try another form.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
      value = value * 10 + (text[at++] - '0');
    }
    return true;
  }
  bool literal(char c) {
    if (at >= text.size() || text[at] != c)
      return false;
    ++at;
    return true;
  }
  bool one_of(std::string_view choices) {
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos)
      return false;
    ++at;
    return true;
  }
  bool at_end() const { return at == text.size(); }
};

// A missing fraction counts as zero, but a '.' without digits is an error.
std::optional<nanoseconds> read_fraction(Reader& reader) {
  if (!reader.literal('.'))
    return nanoseconds(0);
  long long nanos = 0;
  int count = 0;
  while (reader.at < reader.text.size() && reader.text[reader.at] >= '0' &&
         reader.text[reader.at] <= '9') {
    // Digits past the ninth are consumed and dropped, which truncates the value and keeps it below
    // one second.
    if (count < 9)
      nanos = nanos * 10 + (reader.text[reader.at] - '0');
    ++count;
    ++reader.at;
  }
  if (count == 0)
    return std::nullopt;
  // Scales short fractions up to nanoseconds: ".5" is read as 5 and multiplied by ten eight times,
  // giving 500,000,000.
  for (int i = count; i < 9; ++i)
    nanos *= 10;
  return nanoseconds(nanos);
}

std::optional<seconds> read_offset(Reader& reader) {
  if (reader.one_of("Zz"))
    return seconds(0);
  if (reader.at >= reader.text.size())
    return std::nullopt;
  // Read before `one_of` steps past it; the check above makes the index valid.
  const char sign = reader.text[reader.at];
  if (!reader.one_of("+-"))
    return std::nullopt;
  int hours, minutes;
  if (!reader.digits(2, hours) || !reader.literal(':') || !reader.digits(2, minutes) ||
      hours > 23 || minutes > 59)
    return std::nullopt;
  const seconds offset = std::chrono::hours(hours) + std::chrono::minutes(minutes);
  return sign == '-' ? -offset : offset;
}

}  // namespace

std::string format_rfc3339_local(SystemTime time) {
  const std::tm tm = local_tm(time);
  // `tm_gmtoff` is the offset in force at that moment, so daylight saving time is reflected.
  return civil_text(civil_from_tm(tm)) + fraction_text(time) + offset_text(tm.tm_gmtoff);
}

std::string format_rfc3339_utc(SystemTime time) {
  // Flooring to the day keeps the time of day non-negative for dates before 1970.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(std::chrono::floor<seconds>(time - day));
  const Civil civil{static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()),
                    static_cast<unsigned>(date.day()),
                    static_cast<int>(clock.hours().count()),
                    static_cast<int>(clock.minutes().count()),
                    static_cast<int>(clock.seconds().count())};
  return civil_text(civil) + fraction_text(time) + "+00:00";
}

std::string format_local_date_time(SystemTime time) {
  const Civil c = civil_from_tm(local_tm(time));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
  Reader reader{text};
  int year, month, day, hour, minute, second;
  if (!reader.digits(4, year) || !reader.literal('-') || !reader.digits(2, month) ||
      !reader.literal('-') || !reader.digits(2, day) || !reader.one_of("Tt ") ||
      !reader.digits(2, hour) || !reader.literal(':') || !reader.digits(2, minute) ||
      !reader.literal(':') || !reader.digits(2, second))
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // `ok` rejects days such as 30 February. Second 60 is let through for leap seconds and carries
  // over: 23:59:60 becomes 00:00:00 of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  const std::optional<nanoseconds> fraction = read_fraction(reader);
  if (!fraction)
    return std::nullopt;
  // The offset is subtracted below, as local time runs ahead of UTC when it is positive:
  // 12:00+02:00 is 10:00 UTC. Text left after it makes the parse fail.
  const std::optional<seconds> offset = read_offset(reader);
  if (!offset || !reader.at_end())
    return std::nullopt;
  // Whole seconds first: four-digit years fit in seconds, but not all of them in the clock's
  // nanoseconds, so times past its range (after 2262, before 1677) saturate to its ends.
  const std::chrono::sys_seconds whole = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                                         std::chrono::minutes(minute) + seconds(second) - *offset;
  const auto last = std::chrono::floor<seconds>(SystemTime::max().time_since_epoch());
  const auto first = std::chrono::ceil<seconds>(SystemTime::min().time_since_epoch());
  // Equality saturates too: in the clock's last, partial second, adding the fraction could
  // overflow.
  if (whole.time_since_epoch() >= last)
    return SystemTime::max();
  if (whole.time_since_epoch() <= first)
    return SystemTime::min();
  return std::chrono::time_point_cast<SystemTime::duration>(whole) +
         std::chrono::duration_cast<SystemTime::duration>(*fraction);
}

// Times before 1970 become 0 instead of wrapping to huge unsigned values.
std::uint64_t unix_seconds(SystemTime time) {
  const auto count = std::chrono::floor<seconds>(time.time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

// Counts only the calling thread's CPU time, so a difference means something only between two
// readings on the same thread.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

}  // namespace zarovadav2::support
