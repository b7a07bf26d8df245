/*
 * Calls the logging functions directly: filters and the colour rule are built from the text of a
 * variable, passed in as an argument with nullptr for an absent one, and then asked about levels
 * and targets. One line is formatted and measured piece by piece. The last test sends messages
 * through a Logger into a capture callback, which is shared state and has to be taken off again
 * before the test ends.
 */
#include "support/log.hpp"

#include <gtest/gtest.h>

namespace zarovadav2::log {
namespace {

TEST(LogFilter, VariableRules) {
  // absent -> info
  support::log::Filter absent = support::log::filter_from_variable(nullptr);
  EXPECT_TRUE(absent.enabled(support::log::Level::Info, "zarovadav2"));
  EXPECT_FALSE(absent.enabled(support::log::Level::Debug, "zarovadav2"));
  // empty -> silent
  support::log::Filter empty = support::log::filter_from_variable("");
  EXPECT_FALSE(empty.enabled(support::log::Level::Error, "zarovadav2"));
  // unparsable -> info, valid directives discarded too
  support::log::Filter bad = support::log::filter_from_variable("debug,zarovadav2=loud");
  EXPECT_TRUE(bad.enabled(support::log::Level::Info, "zarovadav2::config"));
  // The leading "debug" is valid by itself and would let this line through, so the refusal shows
  // that one bad directive discards the whole text.
  EXPECT_FALSE(bad.enabled(support::log::Level::Debug, "zarovadav2::config"));
  // debug -> debug lines appear
  EXPECT_TRUE(support::log::filter_from_variable("debug").enabled(support::log::Level::Debug,
                                                                  "zarovadav2::config"));
}

TEST(LogFilter, TargetsMatchOnPathPrefixesAndMostSpecificWins) {
  support::log::Filter f =
      support::log::filter_from_variable("warn,zarovadav2=info,zarovadav2::config=trace");
  EXPECT_TRUE(f.enabled(support::log::Level::Trace, "zarovadav2::config"));
  EXPECT_TRUE(f.enabled(support::log::Level::Trace, "zarovadav2::config::inner"));
  // No directive names metrics, so zarovadav2=info decides: Debug is refused and Info passes.
  EXPECT_FALSE(f.enabled(support::log::Level::Debug, "zarovadav2::metrics"));
  EXPECT_TRUE(f.enabled(support::log::Level::Info, "zarovadav2::metrics"));
  // A prefix has to end at a :: boundary. zarovadav2x only shares the letters, so the bare "warn"
  // applies to it.
  EXPECT_FALSE(f.enabled(support::log::Level::Info, "zarovadav2x"));
  EXPECT_TRUE(f.enabled(support::log::Level::Warn, "zarovadav2x"));
  // Without a bare level, a target that no directive covers is silent even for Error.
  support::log::Filter only_target = support::log::filter_from_variable("zarovadav2::config=debug");
  EXPECT_FALSE(only_target.enabled(support::log::Level::Error, "zarovadav2"));
}

TEST(LogColour, NoColorRule) {
  EXPECT_TRUE(support::log::colour_from_variable(nullptr));
  EXPECT_TRUE(support::log::colour_from_variable(""));
  EXPECT_FALSE(support::log::colour_from_variable("1"));
  // Two bytes that form one valid UTF-8 character, so this counts as text just as "1" does.
  EXPECT_FALSE(support::log::colour_from_variable("\xc3\xa9"));
  // A value that is not text is as good as none.
  EXPECT_TRUE(support::log::colour_from_variable("\xff"));
  // 0xC3 opens a two-byte character that never ends, which spoils the whole value despite the
  // valid "1".
  EXPECT_TRUE(support::log::colour_from_variable("1\xc3"));
}

TEST(LogLine, LayoutWithoutColour) {
  std::string line = support::log::format_line(support::log::Level::Info, "zarovadav2",
                                               "Starting parcelon-fast v2.0.1", false);
  // 2026-12-16T02:35:39.123456Z  INFO zarovadav2: Starting parcelon-fast v2.0.1
  ASSERT_EQ(line.size(),
            27 + 1 + 5 + 1 + std::string("zarovadav2: Starting parcelon-fast v2.0.1").size());
  // Date 10, T 1, time 8, dot and six digits 7, Z 1: 27 bytes, with Z at index 26.
  EXPECT_EQ(line[26], 'Z');
  EXPECT_EQ(line.substr(27), "  INFO zarovadav2: Starting parcelon-fast v2.0.1");
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_NE(support::log::format_line(support::log::Level::Info, "t", "m", true).find('\x1b'),
            std::string::npos);
}

TEST(LogCapture, SeesEveryLevel) {
  std::vector<std::string> seen;
  support::log::set_capture(
      [&](support::log::Level, std::string_view target, std::string_view message) {
        seen.push_back(std::string(target) + "|" + std::string(message));
      });
  support::log::Logger("zarovadav2::test").debug("value {}", 7);
  // The callback holds a reference to seen, so it must be gone before seen is destroyed.
  support::log::set_capture(nullptr);
  support::log::Logger("zarovadav2::test").debug("dropped");
  EXPECT_EQ(seen, std::vector<std::string>{"zarovadav2::test|value 7"});
}

}  // namespace
}  // namespace zarovadav2::log
