/*
 * Checks the metrics client from its switches to its uploads: which events survive loading, what
 * recording puts into the queue and its file, and when a flush runs. The fixture gives its tests a
 * temporary home and test mode, so recording tests set enabled by hand. Their uploads go to a
 * gated fake transport, whose status decides the outcome: 200 removes the sent events, 500 keeps
 * them. A flush runs in the background, so tests wait for flush_running to clear before they
 * inspect the state.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "fake_transport.hpp"
#include "metrics/client.hpp"
#include "metrics/state_file.hpp"
#include "metrics_fixtures.hpp"
#include "support/log.hpp"
#include "support/time.hpp"

namespace zarovadav2::metrics {
namespace {

using testing_support::GatedTransport;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct LogRecord {
  support::log::Level level;
  std::string target;
  std::string message;
};

// Collects every log record made during its life.
class CapturedLog {
 public:
  // The callback holds a pointer to this object, so the destructor must unhook it before the
  // members go. The lock lets log calls from other threads append while a test reads.
  CapturedLog() {
    support::log::set_capture(
        [this](support::log::Level level, std::string_view target, std::string_view message) {
          std::lock_guard lock(mutex_);
          records_.push_back({level, std::string(target), std::string(message)});
        });
  }
  ~CapturedLog() { support::log::set_capture(nullptr); }

  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  bool anything_above_debug() {
    for (const LogRecord& record : records()) {
      if (record.level > support::log::Level::Debug)
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Polls up to 1000 times with 5 ms pauses, so it gives up after about five seconds and returns
// false. It returns true at once when no flush is running, so call it after the recording that
// starts one.
bool wait_for_flush_end(MetricsClient& client) {
  for (int i = 0; i < 1000 && client.flush_running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !client.flush_running;
}

class MetricsClientTest : public ::testing::Test {
 protected:
  std::filesystem::path state_path() const {
    return home_.path() / ".zarovadav2" / "metrics-state.json";
  }

  // ASSERT_TRUE leaves only this helper when it fails; the calling test carries on. The install_id
  // is fixed so that tests can look for it in the file and in the loaded state.
  void write_queue(const std::vector<MetricEvent>& events) {
    MetricsState state;
    state.install_id = testing_support::numbered_uuid(0x11, 1);
    state.events = events;
    ASSERT_TRUE(persist_metrics_state(state_path(), state));
  }

  // A client on a fake transport. The suite runs in test mode, so it starts switched off; tests
  // of recording switch it on by hand.
  std::shared_ptr<MetricsClient> open_client(std::shared_ptr<MetricsTransport> transport,
                                             bool analytics_enabled = true) {
    MetricsClientSetup setup;
    setup.ui_mode = "cli";
    setup.state_path = state_path();
    setup.endpoint = "http://127.0.0.1:9/idea/prcl-metrics/batch";
    setup.transport = std::move(transport);
    setup.analytics_enabled = analytics_enabled;
    setup.now = std::chrono::system_clock::now();
    return open_metrics_client(std::move(setup));
  }

  // Declaration order matters: home_env_ reads home_.path() while it is built, and reverse
  // destruction ends both environment guards before the directory goes.
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().c_str()};
  ScopedEnv test_mode_{"PARCELON_TEST_MODE", "1"};
};

// Spaces, a leading zero or a word do not count as the exact text 1. Each value is tried in one
// variable while the other is unset, so the result of metrics_env_flags can only come from the
// variable under test.
TEST(MetricsSwitches, CountOnlyAnExactOne) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"1", true},   {"true", false}, {"01", false},   {" 1", false},
                        {"1 ", false}, {"", false},     {nullptr, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(metrics_switch_is_on(c.value), c.on) << (c.value ? c.value : "(unset)");
    for (const char* variable : {"PARCELON_NO_METRICS", "PARCELON_TEST_MODE"}) {
      const char* other = std::string_view(variable) == "PARCELON_NO_METRICS"
                              ? "PARCELON_TEST_MODE"
                              : "PARCELON_NO_METRICS";
      ScopedEnv set(variable, c.value);
      ScopedEnv unset(other, nullptr);
      EXPECT_EQ(metrics_env_flags(), c.on) << variable << "=" << (c.value ? c.value : "(unset)");
    }
  }
}

TEST(MetricsEndpoint, ComesFromTheVariableWhenItIsText) {
  EXPECT_EQ(metrics_endpoint_from(nullptr), kBuiltInBatchEndpoint);
  EXPECT_EQ(metrics_endpoint_from(""), "");
  EXPECT_EQ(metrics_endpoint_from("http://127.0.0.1:1/c"), "http://127.0.0.1:1/c");
  // The byte 0xff never occurs in UTF-8, so this value is not text and the built-in address is
  // used, as it is for an unset variable.
  EXPECT_EQ(metrics_endpoint_from("http://127.0.0.1:1/\xff"), kBuiltInBatchEndpoint);
  EXPECT_TRUE(kBuiltInBatchEndpoint.ends_with(".invalid/idea/prcl-metrics/batch"));
}

TEST(MetricsRetention, KeepsTheCutoffAndDropsOlderOrUnreadableTimes) {
  // Now minus 48 hours gives a cutoff of 2026-12-14T12:00:00Z. Times are compared as instants, not
  // as text: 13:00 at +01:00 is 12:00 UTC and so lies exactly on the cutoff.
  support::SystemTime now = *support::parse_rfc3339("2026-12-16T12:00:00Z");
  MetricsState state;
  const char* times[] = {"2026-12-14T12:00:00+00:00",            // exactly 48 hours: stays
                         "2026-12-14T11:59:59.999999999+00:00",  // just before: dropped
                         "2026-12-14T13:00:00+01:00",            // the cutoff again: stays
                         "2026-12-14T11:00:00Z",                 // 49 hours: dropped
                         "2026-12-14T13:00:00Z",                 // 47 hours: stays
                         "not a time"};
  for (uint32_t i = 0; i < std::size(times); ++i) {
    state.events.push_back(testing_support::numbered_event(i));
    state.events.back().local_time = times[i];
  }
  drop_stale_events(state, now);
  // Stops the test on a wrong size, since the lines below index the vector. The survivors keep
  // their order.
  ASSERT_EQ(state.events.size(), 3u);
  EXPECT_EQ(state.events[0].local_time, times[0]);
  EXPECT_EQ(state.events[1].local_time, times[2]);
  EXPECT_EQ(state.events[2].local_time, times[4]);
}

TEST_F(MetricsClientTest, InitReadsTheQueueUnderHomeAndDropsStaleEventsWithoutWriting) {
  // Replaces the fixture's value 1 with a word that does not count as on, so init_metrics can
  // enable the client.
  ScopedEnv no_test_mode("PARCELON_TEST_MODE", "true");
  ScopedEnv no_opt_out("PARCELON_NO_METRICS", nullptr);
  ScopedEnv url("PARCELON_METRICS_URL", "");
  auto events = testing_support::numbered_events(0, 2);
  events[0].local_time = "2020-01-01T00:00:00+00:00";
  events[1].local_time = support::format_rfc3339_utc(std::chrono::system_clock::now());
  write_queue(events);
  std::string before = read_file(state_path());

  auto client = init_metrics(kCliUiMode, true);
  EXPECT_TRUE(client->enabled);
  EXPECT_FALSE(client->flush_running);
  EXPECT_EQ(client->state_path, state_path());
  EXPECT_EQ(client->endpoint, "");
  EXPECT_EQ(client->ui_mode, "cli");
  EXPECT_NE(dynamic_cast<HttpMetricsTransport*>(client->transport.get()), nullptr);
  EXPECT_EQ(client->state.install_id, testing_support::numbered_uuid(0x11, 1));
  ASSERT_EQ(client->state.events.size(), 1u);
  EXPECT_EQ(client->state.events[0], events[1]);
  EXPECT_EQ(read_file(state_path()), before);
  // The install_id comes from the file and stays the same, while each init makes a new session_id.
  EXPECT_NE(init_metrics(kCliUiMode, true)->session_id, client->session_id);
}

TEST_F(MetricsClientTest, SwitchedOffClientEmptiesAStoredQueueAndCreatesNoFile) {
  {
    auto client = init_metrics(kDesktopUiMode, false);
    EXPECT_FALSE(client->enabled);
    EXPECT_FALSE(std::filesystem::exists(state_path()));
  }
  // Events recorded just now, and events past their retention, which are dropped on loading.
  std::vector<MetricEvent> fresh = testing_support::numbered_events(0, 3);
  for (MetricEvent& event : fresh)
    event.local_time = support::format_rfc3339_utc(std::chrono::system_clock::now());
  std::vector<MetricEvent> stale = testing_support::numbered_events(0, 3);
  for (MetricEvent& event : stale)
    event.local_time = "2020-01-01T00:00:00+00:00";
  for (const std::vector<MetricEvent>* queue : {&fresh, &stale}) {
    for (bool analytics_enabled : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "fresh " << (queue == &fresh) << " analytics " << analytics_enabled);
      // Written again for each of the four runs, because the run before has emptied the file.
      // Stale events are gone from memory after loading, yet the file still holds them and must be
      // cleared.
      write_queue(*queue);
      // Off by the settings, then by the environment's test mode.
      auto client = init_metrics(kDesktopUiMode, analytics_enabled);
      EXPECT_FALSE(client->enabled);
      EXPECT_TRUE(client->state.events.empty());
      EXPECT_EQ(read_file(state_path()),
                R"({"version":1,"install_id":"11000000-0000-4000-8000-000000000001","events":[]})");
    }
  }
}

TEST_F(MetricsClientTest, CorruptQueueFileStartsFreshWithoutComplaint) {
  CapturedLog log;
  using namespace std::string_view_literals;
  // Cut-off JSON, binary bytes, a wrong top-level type and a wrong type for events. The sv suffix
  // keeps the length, so the second text is not cut at its leading zero byte.
  for (std::string_view corrupt :
       {"{\"version\":1,"sv, "\x00\x01garbage"sv, "[]"sv, "{\"events\":null}"sv}) {
    home_.write(".zarovadav2/metrics-state.json", corrupt);
    auto client = init_metrics(kCliUiMode, true);
    EXPECT_EQ(client->state.version, 1);
    EXPECT_TRUE(client->state.events.empty());
    EXPECT_NE(client->state.install_id, Uuid{});
  }
  EXPECT_FALSE(log.anything_above_debug());
}

TEST_F(MetricsClientTest, RecordingWhileOffDoesNothing) {
  auto transport = std::make_shared<GatedTransport>(200);
  auto client = open_client(transport);
  ASSERT_FALSE(client->enabled);
  record_metric(client, "app_launch", std::nullopt, {{"a", 1}});
  EXPECT_TRUE(client->state.events.empty());
  EXPECT_FALSE(std::filesystem::exists(state_path()));
  EXPECT_FALSE(client->flush_running);
  EXPECT_EQ(transport->request_count(), 0u);
}

TEST_F(MetricsClientTest, RecordingQueuesAStampedEventAndWritesTheFile) {
  // Status 500 makes the upload fail, and failed events stay queued, so the event is still there
  // to inspect after the flush.
  auto client = open_client(std::make_shared<GatedTransport>(500));
  client->enabled = true;
  auto before = std::chrono::system_clock::now();
  record_metric(client, "context_generated", 0, {{"b", 2}, {"a", "x"}});
  ASSERT_TRUE(wait_for_flush_end(*client));

  std::lock_guard lock(client->state_mutex);
  ASSERT_EQ(client->state.events.size(), 1u);
  const MetricEvent& event = client->state.events[0];
  EXPECT_EQ(event.user_id, client->state.install_id);
  EXPECT_EQ(event.session_id, client->session_id);
  EXPECT_EQ(event.event_type, "context_generated");
  EXPECT_EQ(event.ui_mode, "cli");
  EXPECT_EQ(event.platform, "linux");
  EXPECT_EQ(event.client_name, "parcelon_v2");
  EXPECT_EQ(event.schema_version, 2);
  EXPECT_EQ(event.token_count, 0u);
  EXPECT_EQ(event.details, (MetricDetails{{"a", "x"}, {"b", 2}}));
  // Index 14 is the version digit: 8 digits, a hyphen, 4 digits and a hyphen come before it.
  EXPECT_EQ(event.event_id.text()[14], '4');
  auto stamped = support::parse_rfc3339(event.local_time);
  ASSERT_TRUE(stamped) << event.local_time;
  EXPECT_TRUE(event.local_time.ends_with("+00:00"));
  // The time text must keep enough of the clock's precision: cut to milliseconds, it could read as
  // earlier than the moment taken before recording.
  EXPECT_GE(*stamped, before);
  EXPECT_EQ(read_file(state_path()), serialize_metrics_state(client->state));
}

TEST_F(MetricsClientTest, QueueKeepsTheNewestThousand) {
  auto client = open_client(std::make_shared<GatedTransport>(500));
  client->enabled = true;
  // The queue starts full, so one more makes 1001 and the oldest, number 0, is dropped. That
  // leaves number 1 at the front and the new event at the back.
  client->state.events = testing_support::numbered_events(0, 1000);
  record_metric(client, "app_launch", std::nullopt, {});
  ASSERT_TRUE(wait_for_flush_end(*client));
  ASSERT_EQ(client->state.events.size(), 1000u);
  EXPECT_EQ(client->state.events.front(), testing_support::numbered_event(1));
  EXPECT_EQ(client->state.events.back().event_type, "app_launch");
  EXPECT_EQ(load_metrics_state(state_path())->events.size(), 1000u);
}

TEST_F(MetricsClientTest, OneUploadThreadAtATime) {
  auto transport = std::make_shared<GatedTransport>(200, /*open=*/false);
  auto client = open_client(transport);
  client->enabled = true;
  record_metric(client, "app_launch", std::nullopt, {});
  // The gate is closed, so the first upload is held inside post_json. Waiting for it fixes the
  // batch at one event before the next two are recorded; without the wait they could slip into it.
  ASSERT_TRUE(transport->wait_for_requests(1));
  record_metric(client, "compression_compare_completed", std::nullopt, {});
  record_metric(client, "clipboard_copy_failed", std::nullopt, {});
  EXPECT_TRUE(client->flush_running);
  EXPECT_EQ(transport->request_count(), 1u);

  transport->open();
  ASSERT_TRUE(wait_for_flush_end(*client));
  // Still one request: the end of a flush does not start another for events that came meanwhile.
  // They wait for a later record_metric call.
  EXPECT_EQ(transport->request_count(), 1u);
  {
    // The batch held only the first event; the two recorded meanwhile stay queued.
    std::lock_guard lock(client->state_mutex);
    ASSERT_EQ(client->state.events.size(), 2u);
    EXPECT_EQ(client->state.events[0].event_type, "compression_compare_completed");
    EXPECT_EQ(load_metrics_state(state_path())->events, client->state.events);
  }
  // The gate stays open from now on. This call starts the second upload, which takes the two
  // waiting events and this one, and the 200 empties the queue.
  record_metric(client, "workspace_scan_completed", std::nullopt, {});
  ASSERT_TRUE(transport->wait_for_requests(2));
  ASSERT_TRUE(wait_for_flush_end(*client));
  EXPECT_TRUE(client->state.events.empty());
}

TEST_F(MetricsClientTest, UnwritableQueueFileOnlyLosesTheWrite) {
  CapturedLog log;
  MetricsClientSetup setup;
  // A regular file where the parent folder should be makes creating that folder fail, and with it
  // the writing of the queue.
  home_.write("blocker", "a file where the folder should be");
  setup.ui_mode = std::string(kCliUiMode);
  setup.state_path = home_.path() / "blocker" / "metrics-state.json";
  setup.transport = std::make_shared<GatedTransport>(500);
  auto client = open_metrics_client(std::move(setup));
  client->enabled = true;
  record_metric(client, "app_launch", std::nullopt, {});
  ASSERT_TRUE(wait_for_flush_end(*client));
  EXPECT_EQ(client->state.events.size(), 1u);

  set_metrics_enabled(*client, false);
  EXPECT_TRUE(client->state.events.empty());

  EXPECT_FALSE(log.anything_above_debug());
  std::vector<std::string> messages;
  for (const LogRecord& record : log.records()) {
    // Other targets may log too, so only the client's own records are compared. The exact list
    // also checks the order: the failed write on recording first, then the failed clearing on
    // switching off.
    if (record.target == "zarovadav2::metrics")
      messages.push_back(record.message);
  }
  std::string cause = "Failed to create " + (home_.path() / "blocker").string();
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Unable to persist metrics queue: " + cause,
                                      "Unable to clear disabled metrics queue: " + cause}));
}

TEST_F(MetricsClientTest, SwitchingOffOrForbiddenOnEmptiesTheQueue) {
  // One transport serves all three clients, so the final count of 0 shows that neither emptying a
  // queue nor switching on sends anything.
  auto transport = std::make_shared<GatedTransport>(500);
  for (bool analytics_enabled : {false, true}) {
    auto client = open_client(transport);
    client->enabled = true;
    client->state.events = testing_support::numbered_events(0, 3);
    // With the suite's test mode, switching on leaves metrics off.
    set_metrics_enabled(*client, analytics_enabled);
    EXPECT_FALSE(client->enabled);
    EXPECT_TRUE(client->state.events.empty());
    EXPECT_EQ(load_metrics_state(state_path())->install_id, client->state.install_id);
    EXPECT_TRUE(load_metrics_state(state_path())->events.empty());
  }

  ScopedEnv no_test_mode("PARCELON_TEST_MODE", nullptr);
  ScopedEnv no_opt_out("PARCELON_NO_METRICS", nullptr);
  // Starts with analytics off, then switches on with neither variable set: the queue is kept, and
  // switching on by itself starts no flush.
  auto client = open_client(transport, false);
  client->state.events = testing_support::numbered_events(0, 3);
  set_metrics_enabled(*client, true);
  EXPECT_TRUE(client->enabled);
  EXPECT_EQ(client->state.events.size(), 3u);
  EXPECT_FALSE(client->flush_running);
  EXPECT_EQ(transport->request_count(), 0u);
}

}  // namespace
}  // namespace zarovadav2::metrics
