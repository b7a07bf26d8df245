#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "loopback_collector.hpp"
#include "metrics/state_file.hpp"
#include "metrics/upload.hpp"
#include "metrics_fixtures.hpp"
#include "support/log.hpp"

namespace zarovadav2::metrics {
namespace {

using testing_support::LoopbackCollector;
using testing_support::numbered_events;
using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view batch_path = "/idea/prcl-metrics/batch";
constexpr std::string_view untouched_file = "untouched";

// A client on the real HTTP transport whose queue holds `queued` numbered events; its file holds
// a marker so that a rewrite shows.
std::shared_ptr<MetricsClient> client_with_queue(const TempDir& dir, std::string endpoint,
                                                 std::uint32_t queued) {
  auto client = std::make_shared<MetricsClient>();
  client->ui_mode = "cli";
  client->state_path = dir.path() / "metrics-state.json";
  client->endpoint = std::move(endpoint);
  client->transport = std::make_shared<HttpMetricsTransport>();
  client->state = new_metrics_state();
  client->state.events = numbered_events(0, queued);
  dir.write("metrics-state.json", untouched_file);
  return client;
}

// A proxy named in the environment must not stand between the test and its own collector.
class MetricsUpload : public ::testing::Test {
 protected:
  testing_support::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  testing_support::ScopedEnv no_proxy_upper_{"NO_PROXY", "127.0.0.1"};
};

std::string batch_body(std::uint32_t first, std::uint32_t count) {
  return serialize_batch_body(numbered_events(first, count));
}

TEST(MetricsUploadEndpoint, SingleEventEndpointDropsEveryTrailingBatch) {
  EXPECT_EQ(single_event_endpoint("https://h/idea/prcl-metrics/batch"),
            "https://h/idea/prcl-metrics/event");
  EXPECT_EQ(single_event_endpoint("http://h/c/batch/batch"), "http://h/c/event");
  EXPECT_EQ(single_event_endpoint("http://h/collect"), "http://h/collect/event");
  EXPECT_EQ(single_event_endpoint("http://h/batch/x"), "http://h/batch/x/event");
  EXPECT_EQ(single_event_endpoint(""), "/event");
}

TEST_F(MetricsUpload, EmptyQueueSendsNothing) {
  TempDir dir;
  LoopbackCollector collector({200});
  auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 0);
  EXPECT_TRUE(flush_metrics(*client, FINAL_FLUSH_BUDGET));
  EXPECT_TRUE(collector.requests().empty());
  EXPECT_EQ(read_file(client->state_path), untouched_file);
}

TEST_F(MetricsUpload, AcceptedBatchLeavesTheNewestFive) {
  for (int status : {200, 204, 299, 422}) {
    TempDir dir;
    LoopbackCollector collector({status});
    auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 30);
    ASSERT_TRUE(flush_metrics(*client, FINAL_FLUSH_BUDGET)) << status;

    auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, batch_path);
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].body, batch_body(0, 25));

    EXPECT_EQ(client->state.events, numbered_events(25, 5)) << status;
    EXPECT_EQ(read_file(client->state_path), serialize_metrics_state(client->state));
  }
}

TEST_F(MetricsUpload, OtherStatusesRemoveNothingAndWriteNothing) {
  for (int status : {500, 400, 301, 302}) {
    TempDir dir;
    LoopbackCollector collector({status});
    auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 30);
    EXPECT_TRUE(flush_metrics(*client, FINAL_FLUSH_BUDGET)) << status;
    EXPECT_EQ(collector.requests().size(), 1u) << "redirects are not followed";
    EXPECT_EQ(client->state.events, numbered_events(0, 30));
    EXPECT_EQ(read_file(client->state_path), untouched_file);
  }
}

TEST_F(MetricsUpload, MissingBatchEndpointFallsBackToTheOldestEventAlone) {
  struct Case {
    int batch_status;
    int single_status;
    std::uint32_t removed;
  };
  for (const Case& c : {Case{404, 201, 1}, Case{405, 200, 1}, Case{404, 422, 0}, Case{404, 404, 0},
                        Case{405, 500, 0}}) {
    TempDir dir;
    LoopbackCollector collector({c.batch_status, c.single_status});
    auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 30);
    ASSERT_TRUE(flush_metrics(*client, FINAL_FLUSH_BUDGET));

    auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/idea/prcl-metrics/event");
    EXPECT_EQ(requests[1].content_type, "application/json");
    std::string single_body;
    serialize_metric_event(numbered_events(0, 1)[0], single_body);
    EXPECT_EQ(requests[1].body, single_body);

    EXPECT_EQ(client->state.events, numbered_events(c.removed, 30 - c.removed))
        << c.batch_status << " then " << c.single_status;
    if (c.removed == 0)
      EXPECT_EQ(read_file(client->state_path), untouched_file);
    else
      EXPECT_EQ(read_file(client->state_path), serialize_metrics_state(client->state));
  }
}

TEST_F(MetricsUpload, SilentCollectorTimesOutWithinTheBudget) {
  TempDir dir;
  LoopbackCollector collector({LoopbackCollector::never_answer});
  auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 3);
  auto started = std::chrono::steady_clock::now();
  auto result = flush_metrics(*client, FINAL_FLUSH_BUDGET);
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message().empty());
  EXPECT_GE(elapsed, FINAL_FLUSH_BUDGET - std::chrono::milliseconds(50));
  EXPECT_LT(elapsed, FINAL_FLUSH_BUDGET + std::chrono::seconds(2));
  EXPECT_EQ(client->state.events, numbered_events(0, 3));
  EXPECT_EQ(read_file(client->state_path), untouched_file);
}

// A transport whose request ends only when the test lets it (or after 10 s, so that a flush
// that waits for it fails the test instead of hanging it), as one whose host name's lookup waits
// for a DNS answer that was lost.
class HeldTransport final : public MetricsTransport {
 public:
  support::Result<std::uint16_t> post_json(const std::string&, const std::string&,
                                           std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    started_ = true;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    return std::uint16_t{200};
  }

  bool started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool released_ = false;
};

size_t queued_events(MetricsClient& client) {
  std::lock_guard lock(client.state_mutex);
  return client.state.events.size();
}

TEST_F(MetricsUpload, FinalFlushWaitsForAPromptUpload) {
  TempDir dir;
  LoopbackCollector collector({200});
  auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 3);
  flush_metrics_before_exit(client);
  EXPECT_EQ(collector.requests().size(), 1u);
  EXPECT_EQ(queued_events(*client), 0u);
}

TEST_F(MetricsUpload, FinalFlushLeavesAHeldUploadBehindAfterItsWait) {
  TempDir dir;
  auto client = client_with_queue(dir, "http://127.0.0.1:9/batch", 3);
  auto transport = std::make_shared<HeldTransport>();
  client->transport = transport;

  auto started = std::chrono::steady_clock::now();
  flush_metrics_before_exit(client);
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(transport->started());
  EXPECT_GE(elapsed, FINAL_FLUSH_WAIT - std::chrono::milliseconds(50));
  EXPECT_LT(elapsed, FINAL_FLUSH_WAIT + std::chrono::seconds(2));
  EXPECT_EQ(queued_events(*client), 3u);

  // The upload left behind still finishes its work once its request ends.
  transport->release();
  for (int i = 0; i < 1000 && queued_events(*client) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(queued_events(*client), 0u);
}

TEST_F(MetricsUpload, UnreachableOrUnusableEndpointIsATransportError) {
  std::string closed =
      "http://127.0.0.1:" + std::to_string(testing_support::closed_loopback_port()) + "/batch";
  for (const std::string& endpoint :
       {closed, std::string(""), std::string("ftp://127.0.0.1/batch"),
        std::string("file:///no/such/queue"), std::string("not a url")}) {
    TempDir dir;
    auto client = client_with_queue(dir, endpoint, 3);
    auto started = std::chrono::steady_clock::now();
    auto result = flush_metrics(*client, FINAL_FLUSH_BUDGET);
    ASSERT_FALSE(result) << endpoint;
    EXPECT_FALSE(result.error().message().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, FINAL_FLUSH_BUDGET);
    EXPECT_EQ(client->state.events, numbered_events(0, 3));
    EXPECT_EQ(read_file(client->state_path), untouched_file);
  }
}

TEST_F(MetricsUpload, QueueFileWriteFailureIsReportedButTheRemovalStands) {
  TempDir dir;
  LoopbackCollector collector({200});
  auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 2);
  dir.write("blocker", "a file where the folder should be");
  client->state_path = dir.path() / "blocker" / "metrics-state.json";
  auto result = flush_metrics(*client, FINAL_FLUSH_BUDGET);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("Failed to create "));
  EXPECT_TRUE(client->state.events.empty());
}

// The queue file can be edited between runs: what reaches the collector is only what the program
// itself records. Details it never records, or records with other values, are dropped, and so
// are events it never records as they stand; each with a debug line.
TEST_F(MetricsUpload, OnlyWhatTheProgramRecordsIsUploaded) {
  TempDir dir;
  LoopbackCollector collector({200});
  auto client = client_with_queue(dir, collector.url(std::string(batch_path)), 0);
  std::vector<MetricEvent> queued = numbered_events(0, 5);
  queued[0].event_type = "context_generated";
  queued[0].token_count = 120;
  queued[0].details = {{"selection_source", "file_list"},
                       {"format", "xml"},
                       {"duration_ms", 12},
                       {"token_cap", nullptr},
                       {"redact_secrets", true},
                       {"file_path", "/home/user/.ssh/id_rsa"},
                       {"contents", "-----BEGIN OPENSSH PRIVATE KEY-----"},
                       {"model", "the text of a file"},
                       {"output_bytes", "4096"},
                       {"selected_file_count", -1}};
  queued[1].event_type = "upload_this";
  queued[2].platform = "contents of a file";
  queued[3].ui_mode = "/home/user/project";
  queued[4].event_type = "app_launch";
  queued[4].token_count = 7;
  queued[4].details = {{"level_count", 3}};
  client->state.events = queued;
  std::vector<std::string> debug_lines;
  support::log::set_capture(
      [&](support::log::Level level, std::string_view target, std::string_view message) {
        if (level == support::log::Level::Debug && target == "zarovadav2::metrics")
          debug_lines.emplace_back(message);
      });
  ASSERT_TRUE(flush_metrics(*client, FINAL_FLUSH_BUDGET));
  support::log::set_capture(nullptr);

  MetricEvent generated = queued[0];
  generated.details = {{"duration_ms", 12},
                       {"format", "xml"},
                       {"redact_secrets", true},
                       {"selection_source", "file_list"},
                       {"token_cap", nullptr}};
  MetricEvent launch = queued[4];
  launch.token_count.reset();
  launch.details.clear();
  auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, serialize_batch_body({generated, launch}));
  for (const char* leaked : {"id_rsa", "OPENSSH", "a file", "/home/user", "upload_this"})
    EXPECT_EQ(requests[0].body.find(leaked), std::string::npos) << leaked;
  EXPECT_TRUE(client->state.events.empty());
  EXPECT_EQ(debug_lines,
            (std::vector<std::string>{
                "Uploading a queued context_generated event without 5 detail(s) that the program "
                "does not record there",
                "Not uploading a queued event: its type is not one the program records",
                "Not uploading a queued compression_compare_completed event: its fixed facts are "
                "not the program's",
                "Not uploading a queued compression_compare_completed event: its ui_mode is not "
                "the program's",
                "Uploading a queued app_launch event without 1 detail(s) and its token count that "
                "the program does not record there"}));
}

TEST_F(MetricsUpload, RecordedEventReachesTheCollectorFromTheBackgroundThread) {
  TempDir dir;
  LoopbackCollector collector({200});
  MetricsClientSetup setup;
  setup.ui_mode = std::string(kDesktopUiMode);
  setup.state_path = dir.path() / "metrics-state.json";
  setup.endpoint = collector.url(std::string(batch_path));
  setup.transport = std::make_shared<HttpMetricsTransport>();
  setup.now = std::chrono::system_clock::now();
  auto client = open_metrics_client(std::move(setup));
  // The suite's test mode keeps every client off; this one is switched on by hand.
  client->enabled = true;
  record_metric(client, "app_launch", std::nullopt, {});
  for (int i = 0; i < 1000 && client->flush_running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(client->flush_running);

  auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  ASSERT_EQ(body["events"].size(), 1u);
  EXPECT_EQ(body["events"][0]["event_type"], "app_launch");
  EXPECT_EQ(body["events"][0]["ui_mode"], "desktop");
  EXPECT_TRUE(client->state.events.empty());
  EXPECT_TRUE(load_metrics_state(client->state_path)->events.empty());
}

}  // namespace
}  // namespace zarovadav2::metrics
