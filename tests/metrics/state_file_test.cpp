#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"
#include "metrics/state_file.hpp"
#include "metrics_fixtures.hpp"

namespace zarovadav2::metrics {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

const std::string install = "11000000-0000-4000-8000-000000000001";

// An event object with all 15 keys; cases edit it by text replacement.
const std::string event_object =
    R"({"event_id":"ee000000-0000-4000-8000-000000000001","user_id":")" + install +
    R"(","event_type":"app_launch","local_time":"2026-12-16T02:41:13+00:00","schema_version":2,)"
    R"("client_name":"parcelon_v2","ui_mode":"cli","platform":"linux","arch":"x86_64",)"
    R"("session_id":"55000000-0000-4000-8000-000000000001","plan_status":"unknown",)"
    R"("ui_language":"en","app_version":"2.0.1","token_count":5,"details":{"a":1}})";

const std::string event_array =
    R"(["ee000000-0000-4000-8000-000000000001",")" + install +
    R"(","app_launch","2026-12-16T02:41:13+00:00",2,"parcelon_v2","cli","linux","x86_64",)"
    R"("55000000-0000-4000-8000-000000000001","unknown","en","2.0.1",5,{"a":1}])";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string state_with(const std::string& events) {
  return R"({"version":1,"install_id":")" + install + R"(","events":[)" + events + "]}";
}

TEST(MetricsStateReader, FollowsItsRulesTable) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const std::string e = event_object;
  const std::vector<Case> cases = {
      {"full event", state_with(e), true},
      {"surrounding whitespace", " \t\r\n" + state_with(e) + "\n ", true},
      {"text after the value", state_with(e) + "x", false},
      {"second value", state_with(e) + "{}", false},
      {"byte-order mark", "\xEF\xBB\xBF" + state_with(e), false},
      {"not JSON", "{\"version\":1,", false},
      {"empty file", "", false},
      {"top level not an object or array", "1", false},
      {"keys in another order", R"({"events":[],"install_id":")" + install + R"(","version":1})",
       true},
      {"events absent", R"({"version":1,"install_id":")" + install + R"("})", true},
      {"events null", R"({"version":1,"install_id":")" + install + R"(","events":null})", false},
      {"events an object", R"({"version":1,"install_id":")" + install + R"(","events":{}})", false},
      {"extra top-level key",
       R"({"version":1,"extra":{"k":1,"k":2},"install_id":")" + install + R"(","events":[]})",
       true},
      {"version missing", R"({"install_id":")" + install + R"(","events":[]})", false},
      {"install_id missing", R"({"version":1,"events":[]})", false},
      {"version 255", replaced(state_with(e), R"("version":1)", R"("version":255)"), true},
      {"version 256", replaced(state_with(e), R"("version":1)", R"("version":256)"), false},
      {"version negative", replaced(state_with(e), R"("version":1)", R"("version":-1)"), false},
      {"version a float", replaced(state_with(e), R"("version":1)", R"("version":1.0)"), false},
      {"version a text", replaced(state_with(e), R"("version":1)", R"("version":"1")"), false},
      {"install_id not a UUID", replaced(state_with(e), install, "not-a-uuid"), false},
      {"repeated top-level key",
       replaced(state_with(e), R"("version":1)", R"("version":1,"version":1)"), false},
      {"repeated event key",
       state_with(replaced(e, R"("arch":"x86_64")", R"("arch":"x86_64","arch":"x86_64")")), false},
      {"repeated detail key", state_with(replaced(e, R"({"a":1})", R"({"a":1,"a":2})")), true},
      {"repeated key inside a detail value",
       state_with(replaced(e, R"({"a":1})", R"({"a":{"x":1,"x":2}})")), true},
      {"unknown event key", state_with(replaced(e, R"("arch")", R"("other":[1,{}],"arch")")), true},
      {"plan_status missing", state_with(replaced(e, R"("plan_status":"unknown",)", "")), false},
      {"local_time missing",
       state_with(replaced(e, R"("local_time":"2026-12-16T02:41:13+00:00",)", "")), false},
      {"local_time not a date", state_with(replaced(e, "2026-12-16T02:41:13+00:00", "soon")), true},
      {"token_count absent", state_with(replaced(e, R"("token_count":5,)", "")), true},
      {"token_count null", state_with(replaced(e, R"("token_count":5)", R"("token_count":null)")),
       true},
      {"token_count largest",
       state_with(replaced(e, R"("token_count":5)", R"("token_count":18446744073709551615)")),
       true},
      {"token_count too large",
       state_with(replaced(e, R"("token_count":5)", R"("token_count":18446744073709551616)")),
       false},
      {"token_count negative", state_with(replaced(e, R"("token_count":5)", R"("token_count":-5)")),
       false},
      {"details absent", state_with(replaced(e, R"(,"details":{"a":1})", "")), true},
      {"details null", state_with(replaced(e, R"({"a":1})", "null")), false},
      {"details an array", state_with(replaced(e, R"({"a":1})", "[]")), false},
      {"schema_version 300",
       state_with(replaced(e, R"("schema_version":2)", R"("schema_version":300)")), false},
      {"event_id upper case", state_with(replaced(e, "ee000000-0000", "EE000000-0000")), true},
      {"session_id not a UUID",
       state_with(replaced(e, "55000000-0000-4000-8000-000000000001", "5")), false},
      {"event a text", state_with(R"("event")"), false},
      {"state array of two", "[1,\"" + install + "\"]", true},
      {"state array of three", "[1,\"" + install + "\",[" + e + "]]", true},
      {"state array of one", "[1]", false},
      {"state array of four", "[1,\"" + install + "\",[],0]", false},
      {"event array of 15", state_with(event_array), true},
      {"event array of 14", state_with(replaced(event_array, R"(,{"a":1}])", "]")), true},
      {"event array of 13", state_with(replaced(event_array, R"(,5,{"a":1}])", "]")), false},
      {"event array of 16", state_with(replaced(event_array, R"({"a":1}])", R"({"a":1},1])")),
       false},
      {"event array with null count", state_with(replaced(event_array, R"(,5,{)", R"(,null,{)")),
       true},
      {"state array holding an event object with a repeated key",
       "[1,\"" + install + "\",[" +
           replaced(e, R"("arch":"x86_64")", R"("arch":"x86_64","arch":"x86_64")") + "]]",
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_metrics_state(c.text).has_value(), c.valid) << c.name << "\n" << c.text;
}

TEST(MetricsStateReader, ReadsValuesOfBothForms) {
  auto from_object =
      parse_metrics_state(replaced(state_with(event_object), R"("version":1)", R"("version":7)"));
  ASSERT_TRUE(from_object);
  EXPECT_EQ(from_object->version, 7);
  EXPECT_EQ(from_object->install_id.text(), install);
  ASSERT_EQ(from_object->events.size(), 1u);
  const MetricEvent& event = from_object->events[0];
  EXPECT_EQ(event.event_type, "app_launch");
  EXPECT_EQ(event.token_count, 5u);
  EXPECT_EQ(event.details, (MetricDetails{{"a", 1}}));

  auto from_array = parse_metrics_state("[7,\"" + install + "\",[" + event_array + "]]");
  ASSERT_TRUE(from_array);
  EXPECT_EQ(*from_array, *from_object);

  auto last_detail_wins =
      parse_metrics_state(state_with(replaced(event_object, R"({"a":1})", R"({"a":1,"a":2})")));
  ASSERT_TRUE(last_detail_wins);
  EXPECT_EQ(last_detail_wins->events[0].details, (MetricDetails{{"a", 2}}));

  auto without_optional = parse_metrics_state(state_with(
      replaced(replaced(event_object, R"("token_count":5,)", ""), R"(,"details":{"a":1})", "")));
  ASSERT_TRUE(without_optional);
  EXPECT_FALSE(without_optional->events[0].token_count);
  EXPECT_TRUE(without_optional->events[0].details.empty());
}

TEST(MetricsStateFile, WritesAndReadsBackCarryingVersionAndDroppingUnknownKeys) {
  TempDir dir;
  std::filesystem::path path = dir.path() / "nested" / "folder" / "metrics-state.json";
  MetricsState state;
  state.version = 7;
  state.install_id = testing_support::numbered_uuid(0x11, 1);
  state.events = testing_support::numbered_events(0, 3);
  state.events[1].token_count = 0;
  ASSERT_TRUE(persist_metrics_state(path, state));
  EXPECT_EQ(read_file(path), serialize_metrics_state(state));
  EXPECT_EQ(load_metrics_state(path), state);

  dir.write("extra.json", R"({"version":7,"install_id":")" + install + R"(","extra":true})");
  auto with_extra = load_metrics_state(dir.path() / "extra.json");
  ASSERT_TRUE(with_extra);
  ASSERT_TRUE(persist_metrics_state(dir.path() / "extra.json", *with_extra));
  EXPECT_EQ(read_file(dir.path() / "extra.json"),
            R"({"version":7,"install_id":")" + install + R"(","events":[]})");

  // Nothing but the file itself is left in the folder.
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(path.parent_path());
       it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(load_metrics_state(dir.path() / "absent.json"));
  EXPECT_FALSE(load_metrics_state(dir.path()));
}

// A queue file that is there but cannot be read starts a fresh queue without a line at the
// default level: metrics never speak up.
TEST(MetricsStateFile, AnUnreadableQueueFileLogsNothingAtTheDefaultLevel) {
  TempDir dir;
  const std::filesystem::path fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zero = dir.path() / "zero.json";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::filesystem::path huge = dir.write("huge.json", "");
  std::filesystem::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
  for (const std::filesystem::path& path : {dir.path(), fifo, zero, huge}) {
    records_testing::LogCapture log;
    EXPECT_FALSE(load_metrics_state(path)) << path;
    for (const std::string& line : log.lines)
      EXPECT_TRUE(line.starts_with("debug|") || line.starts_with("trace|")) << line;
  }
}

TEST(MetricsStateFile, UnwritableFolderIsAnErrorAndLeavesTheOldFile) {
  TempDir dir;
  MetricsState state = new_metrics_state();

  dir.write("blocker", "a file where a folder should be");
  auto blocked = persist_metrics_state(dir.path() / "blocker" / "metrics-state.json", state);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "Failed to create " + (dir.path() / "blocker").string());
  EXPECT_FALSE(blocked.error().causes().empty());

  std::filesystem::path occupied = dir.mkdir("occupied/metrics-state.json/inner");
  auto replaced_folder = persist_metrics_state(occupied.parent_path(), state);
  ASSERT_FALSE(replaced_folder);
  EXPECT_EQ(replaced_folder.error().message(),
            "Failed to write " + occupied.parent_path().string());
  EXPECT_TRUE(std::filesystem::is_directory(occupied));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(occupied.parent_path().parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  std::filesystem::path locked = dir.mkdir("locked");
  std::filesystem::path path = locked / "metrics-state.json";
  ASSERT_TRUE(persist_metrics_state(path, state));
  std::string before = read_file(path);
  ::chmod(locked.c_str(), 0500);
  state.events = testing_support::numbered_events(0, 2);
  auto denied = persist_metrics_state(path, state);
  ::chmod(locked.c_str(), 0700);
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().message().starts_with("Failed to write ")) << denied.error().message();
  EXPECT_EQ(read_file(path), before);
}

TEST(MetricsStateFile, LocationFallsBackToStateHomeThenWorkingFolder) {
  support::Result<std::filesystem::path> settings = std::filesystem::path("/home/u/.zarovadav2");
  support::Result<std::filesystem::path> no_settings =
      support::Error("Could not determine user home directory");
  EXPECT_EQ(resolve_metrics_state_path(settings, "/state"),
            "/home/u/.zarovadav2/metrics-state.json");
  EXPECT_EQ(resolve_metrics_state_path(no_settings, "/state"),
            "/state/zarovadav2/metrics-state.json");
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/state"}) {
    EXPECT_EQ(resolve_metrics_state_path(no_settings, unusable), ".zarovadav2/metrics-state.json");
  }
}

}  // namespace
}  // namespace zarovadav2::metrics
