/*
 * Pins the exact text of metric events in two forms that differ in key order: the queue file
 * follows declaration order, while the upload body sorts its keys. Both sort the keys of details
 * and leave out an absent token_count and empty details. One sample event with awkward details
 * text feeds both checks. Further tests cover the replacement of bad UTF-8 before an event is
 * stored, and the parsing and making of identifiers.
 */
#include <gtest/gtest.h>

#include "metrics/event.hpp"
#include "metrics/state_file.hpp"
#include "metrics/upload.hpp"
#include "metrics/uuid.hpp"
#include "metrics_fixtures.hpp"

namespace zarovadav2::metrics {
namespace {

MetricEvent sample_event() {
  MetricEvent event = testing_support::numbered_event(0);
  event.event_id = *Uuid::parse("123e4567-e89b-42d3-a456-426614174000");
  event.event_type = "context_generated";
  // Zero is set on purpose to show that it is written, unlike an absent count.
  event.token_count = 0;
  // Built out of key order on purpose; texts exercise every escape rule.
  event.details = {{"zeta", "q\"b\\s\n\t\b\f\r\x01\x1f\x7f\xc3\xa9"},
                   {"alpha", 3},
                   {"mid", nullptr},
                   {"flag", true}};
  return event;
}

// The raw part spells the escapes as they appear in the output. The last bytes need an ordinary
// literal, since a raw one does not turn \x7f into a byte: 0x7f and the two-byte UTF-8 character
// are written unescaped.
constexpr std::string_view sample_details =
    R"({"alpha":3,"flag":true,"mid":null,"zeta":"q\"b\\s\n\t\b\f\r\u0001\u001f)"
    "\x7f\xc3\xa9\"}";

TEST(MetricsQueueFile, IsWrittenByteExactInDeclarationOrder) {
  MetricsState state;
  state.install_id = testing_support::numbered_uuid(0x11, 1);
  state.events = {sample_event()};
  std::string expected =
      R"({"version":1,"install_id":"11000000-0000-4000-8000-000000000001","events":[)"
      R"({"event_id":"123e4567-e89b-42d3-a456-426614174000",)"
      R"("user_id":"11000000-0000-4000-8000-000000000001","event_type":"context_generated",)"
      R"("local_time":"2026-12-16T02:41:13.250+00:00","schema_version":2,)"
      R"("client_name":"parcelon_v2","ui_mode":"cli","platform":"linux","arch":"x86_64",)"
      R"("session_id":"55000000-0000-4000-8000-000000000001","plan_status":"unknown",)"
      R"("ui_language":"en","app_version":"2.0.1","token_count":0,"details":)" +
      std::string(sample_details) + "}]}";
  EXPECT_EQ(serialize_metrics_state(state), expected);
}

TEST(MetricsQueueFile, OmitsAbsentCountAndEmptyDetailsAndWritesEmptyQueue) {
  MetricsState state;
  state.install_id = testing_support::numbered_uuid(0x11, 1);
  EXPECT_EQ(serialize_metrics_state(state),
            R"({"version":1,"install_id":"11000000-0000-4000-8000-000000000001","events":[]})");

  // numbered_event sets no token_count, so with the details cleared both keys must vanish and
  // app_version comes last, with no comma after it.
  MetricEvent event = testing_support::numbered_event(1);
  event.details.clear();
  std::string text;
  serialize_metric_event(event, text);
  EXPECT_EQ(text.find("token_count"), std::string::npos);
  EXPECT_EQ(text.find("details"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("app_version":"2.0.1"})")) << text;
}

TEST(MetricsQueueFile, BadUtf8InRecordedTextsIsReplacedSoTheFileStaysReadable) {
  MetricEvent event = testing_support::numbered_event(1);
  event.event_type = utf8_event_type("type\xff");
  // 0xff can never occur in UTF-8 and 0xc3 needs a second byte, so each becomes U+FFFD, written ef
  // bf bd. Keys and texts inside lists are treated the same way.
  event.details = utf8_details({{"k\xff", "a\xffz"}, {"list", {1, "b\xc3"}}});
  EXPECT_EQ(event.event_type, "type\xef\xbf\xbd");
  EXPECT_EQ(event.details,
            (MetricDetails{{"k\xef\xbf\xbd", "a\xef\xbf\xbdz"}, {"list", {1, "b\xef\xbf\xbd"}}}));
  MetricsState state = new_metrics_state();
  state.events = {event};
  // Reading the text back gives the same state, which it could not do if a bad byte had reached
  // the JSON.
  EXPECT_EQ(parse_metrics_state(serialize_metrics_state(state)), state);
}

TEST(MetricsBatchBody, HasAlphabeticalKeysAndOldestFirst) {
  MetricEvent first = sample_event();
  MetricEvent second = testing_support::numbered_event(2);
  second.details.clear();
  std::string expected =
      R"({"events":[{"app_version":"2.0.1","arch":"x86_64","client_name":"parcelon_v2",)"
      R"("details":)" +
      std::string(sample_details) +
      R"(,"event_id":"123e4567-e89b-42d3-a456-426614174000","event_type":"context_generated",)"
      R"("local_time":"2026-12-16T02:41:13.250+00:00","plan_status":"unknown",)"
      R"("platform":"linux","schema_version":2,)"
      R"("session_id":"55000000-0000-4000-8000-000000000001","token_count":0,)"
      R"("ui_language":"en","ui_mode":"cli","user_id":"11000000-0000-4000-8000-000000000001"},)"
      R"({"app_version":"2.0.1","arch":"x86_64","client_name":"parcelon_v2",)"
      R"("event_id":"ee000000-0000-4000-8000-000000000002",)"
      R"("event_type":"compression_compare_completed",)"
      R"("local_time":"2026-12-16T02:41:13.250+00:00","plan_status":"unknown",)"
      R"("platform":"linux","schema_version":2,)"
      R"("session_id":"55000000-0000-4000-8000-000000000001","ui_language":"en",)"
      R"("ui_mode":"cli","user_id":"11000000-0000-4000-8000-000000000001"}]})";
  EXPECT_EQ(serialize_batch_body({first, second}), expected);
}

TEST(MetricsUuid, ParsesEveryTextFormAndWritesLowerCase) {
  const std::string canonical = "123e4567-e89b-42d3-a456-426614174000";
  for (std::string text : {canonical, std::string("123E4567-E89B-42D3-A456-426614174000"),
                           std::string("123e4567e89b42d3a456426614174000"), "{" + canonical + "}",
                           "urn:uuid:" + canonical}) {
    auto uuid = Uuid::parse(text);
    ASSERT_TRUE(uuid) << text;
    EXPECT_EQ(uuid->text(), canonical);
  }
  // Among the refused texts are one with its first digit missing, one with a digit too many, an
  // underscore for a hyphen, a letter outside hex, and a hyphen one place late with the total
  // length still 36.
  for (std::string text : {std::string(""), canonical.substr(1), canonical + "0",
                           std::string("123e4567-e89b-42d3-a456_426614174000"),
                           std::string("g23e4567-e89b-42d3-a456-426614174000"),
                           std::string("123e4567-e89b-42d3-a4564-26614174000")}) {
    EXPECT_FALSE(Uuid::parse(text)) << text;
  }
}

TEST(MetricsUuid, RandomIdentifiersAreVersionFour) {
  Uuid a = new_random_uuid();
  Uuid b = new_random_uuid();
  EXPECT_NE(a, b);
  std::string text = a.text();
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text[14], '4');
  // Index 19 starts the fourth group. Its top two bits are fixed at 10, so the digit runs from
  // 1000 to 1011 in binary, which is 8, 9, a or b.
  EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;
  EXPECT_EQ(text, Uuid::parse(text)->text());
}

}  // namespace
}  // namespace zarovadav2::metrics
