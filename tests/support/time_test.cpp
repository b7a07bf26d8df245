/*
 * Checks time text in both directions: instants are written as RFC 3339 in UTC or local time, and
 * the parser has to bring the text back to the same instant. Most cases start from kMarch7. The
 * local ones depend on TZ, which belongs to the whole process and is set through ScopedTimeZone
 * before each case. The remaining tests cover accepted spellings, malformed text and dates beyond
 * the clock's range.
 */
#include "support/time.hpp"

#include <ctime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.hpp"

namespace zarovadav2::support {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// POSIX zone rules need no zone database on the machine.
class ScopedTimeZone {
 public:
  // env_ is initialised before the body runs, so tzset already reads the new rule.
  explicit ScopedTimeZone(const char* rule) : env_("TZ", rule) { tzset(); }
  ~ScopedTimeZone() { tzset(); }

 private:
  testing_support::ScopedEnv env_;
};

const SystemTime kMarch7 = sys_days(2025y / March / 7) + 14h + 5min + 9s;

struct FractionCase {
  nanoseconds extra;
  std::string text;
};

// The fraction has 0, 3, 6 or 9 digits, the fewest such group that loses nothing: 1500us gives
// .001500, and 100ns needs all nine.
TEST(Rfc3339, UtcWritesTheShortestExactFractionAndAPlusZeroOffset) {
  const std::vector<FractionCase> cases = {
      {0ns, "2025-03-07T14:05:09+00:00"},
      {500ms, "2025-03-07T14:05:09.500+00:00"},
      {1ms, "2025-03-07T14:05:09.001+00:00"},
      {1500us, "2025-03-07T14:05:09.001500+00:00"},
      {1us, "2025-03-07T14:05:09.000001+00:00"},
      {123456789ns, "2025-03-07T14:05:09.123456789+00:00"},
      {100ns, "2025-03-07T14:05:09.000000100+00:00"},
  };
  for (const FractionCase& c : cases) {
    const SystemTime time = kMarch7 + duration_cast<SystemTime::duration>(c.extra);
    EXPECT_EQ(format_rfc3339_utc(time), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), time) << c.text;
  }
  // Before 1970 the seconds round down, not towards zero: -0.5 s is 23:59:59 plus .500.
  EXPECT_EQ(format_rfc3339_utc(SystemTime() - 500ms), "1969-12-31T23:59:59.500+00:00");
}

struct ZoneCase {
  const char* rule;
  SystemTime time;
  std::string rfc3339;
  std::string date_time;
};

// POSIX rules count the offset westwards, so CET-1 means +01:00 and <-0330>3:30 means -03:30.
// Summer time starts on the last Sunday of March, so 7 March still has +01:00 and July +02:00. In
// the last row 05:00 less ten hours falls in the previous year.
TEST(Rfc3339, LocalTimeCarriesTheZonesOffsetAtThatInstant) {
  const SystemTime july = sys_days(2025y / July / 1) + 12h;
  const std::vector<ZoneCase> cases = {
      {"UTC0", kMarch7 + 250ms, "2025-03-07T14:05:09.250+00:00", "2025-03-07 14:05:09"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kMarch7, "2025-03-07T15:05:09+01:00", "2025-03-07 15:05:09"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, "2025-07-01T14:00:00+02:00", "2025-07-01 14:00:00"},
      {"<+0530>-5:30", kMarch7, "2025-03-07T19:35:09+05:30", "2025-03-07 19:35:09"},
      {"<-0330>3:30", kMarch7 + 7us, "2025-03-07T10:35:09.000007-03:30", "2025-03-07 10:35:09"},
      {"<-10>10", sys_days(2025y / January / 1) + 5h, "2024-12-31T19:00:00-10:00",
       "2024-12-31 19:00:00"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.rule);
    ScopedTimeZone zone(c.rule);
    EXPECT_EQ(format_rfc3339_local(c.time), c.rfc3339);
    EXPECT_EQ(format_local_date_time(c.time), c.date_time);
    EXPECT_EQ(parse_rfc3339(c.rfc3339), c.time);
  }
}

TEST(Rfc3339, ParsingAcceptsTheStandardVariants) {
  EXPECT_EQ(parse_rfc3339("2025-03-07t14:05:09z"), kMarch7);
  EXPECT_EQ(parse_rfc3339("2025-03-07 14:05:09Z"), kMarch7);
  EXPECT_EQ(parse_rfc3339("2025-03-07T15:05:09+01:00"), kMarch7);
  // The tenth digit is finer than a nanosecond and has no effect.
  EXPECT_EQ(parse_rfc3339("2025-03-07T14:05:09.1234567891Z"), kMarch7 + 123456789ns);
  // A leap second has no place of its own in the clock and becomes the first second of the next
  // day.
  EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z"), sys_days(2017y / January / 1) + 0s);
  EXPECT_EQ(parse_rfc3339("2024-02-29T00:00:00Z"), SystemTime(sys_days(2024y / February / 29)));
}

// Several rows sit just past a limit: 29 February in a common year, hour 24, second 61 where 60 is
// accepted, an offset of 24 hours. An offset without its colon and a trailing blank are refused as
// well.
TEST(Rfc3339, ParsingRefusesMalformedText) {
  const std::vector<std::string> bad = {
      "",
      "2025-03-07",
      "2025-03-07T14:05:09",
      "2025-03-07T14:05Z",
      "2025-3-07T14:05:09Z",
      "2025-02-29T00:00:00Z",
      "2025-13-01T00:00:00Z",
      "2025-03-07T24:00:00Z",
      "2025-03-07T14:60:00Z",
      "2025-03-07T14:05:61Z",
      "2025-03-07T14:05:09.Z",
      "2025-03-07T14:05:09+0100",
      "2025-03-07T14:05:09+24:00",
      "2025-03-07T14:05:09Z ",
      "2025-03-07X14:05:09Z",
      "not a time",
  };
  for (const std::string& text : bad)
    EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
}

TEST(UnixSeconds, CountsWholeSecondsAndClampsBefore1970) {
  EXPECT_EQ(unix_seconds(SystemTime()), 0u);
  EXPECT_EQ(unix_seconds(SystemTime() - 1s), 0u);
  // The 999 ms are dropped, not rounded up.
  EXPECT_EQ(unix_seconds(kMarch7 + 999ms), 1741356309u);
}

// Dates past the clock's range saturate instead of overflowing.
TEST(ParseRfc3339, FarDatesSaturateToTheClocksEnds) {
  EXPECT_EQ(parse_rfc3339("9999-12-31T23:59:59Z"), SystemTime::max());
  EXPECT_EQ(parse_rfc3339("2263-01-01T00:00:00.5+01:00"), SystemTime::max());
  EXPECT_EQ(parse_rfc3339("0001-01-01T00:00:00Z"), SystemTime::min());
  // A signed 64-bit count of nanoseconds from 1970 ends late on this day, at 23:47:16 UTC, so its
  // midnight still fits and must not be clamped.
  const auto near_end = parse_rfc3339("2262-04-11T00:00:00Z");
  ASSERT_TRUE(near_end.has_value());
  EXPECT_LT(*near_end, SystemTime::max());
}

}  // namespace
}  // namespace zarovadav2::support
