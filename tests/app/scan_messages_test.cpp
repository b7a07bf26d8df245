/*
 * Runs handle_scan_messages, which takes queued scan messages into AppState: nodes join the tree
 * and the path index, or wait as orphans until their parent arrives. The end of a scan reports its
 * totals, opens small trees, restores a saved selection and may start the secret marker scan. Most
 * of the real scans go through start_scan and run_frames_until_finished, while FakeScan fills the
 * channel by hand where the exact messages matter. The marker scan outlives the folder scan and
 * answers on the task channel, so its tests wait a second time.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/background_tasks.hpp"
#include "app/message_handling.hpp"
#include "common/app_fixture.hpp"
#include "common/recording_metrics.hpp"
#include "common/temp_dir.hpp"
#include "common/tree_fixture.hpp"
#include "condensa/tokens.hpp"
#include "metrics/client.hpp"
#include "records/project_state.hpp"
#include "support/size_text.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;
using testing_support::run_frames_until_finished;
using testing_support::start_scan;
using testing_support::TempDir;

// Middle part of the captured lines, which read level|target|text; the tests put the level in
// front themselves.
constexpr const char* kTarget = "zarovadav2::app::message_handling";

// Counts with the shared tokenizer for kModelGpt5, to compare with the primary count a scan stores
// for a file.
std::uint32_t o200k(std::string_view text) {
  return condensa::count_tokens(condensa::shared_tokenizer(), text, condensa::kModelGpt5);
}

// Needs a state with a root node. The names come in the order of the child list, so the result
// also shows how the tree is sorted.
std::vector<std::string> root_children(const AppState& state) {
  std::vector<std::string> names;
  for (std::size_t child : state.tree[*state.root_node].children)
    names.push_back(tree::display_name(state.tree[child]));
  return names;
}

// The path must be in the index, so call this after the scan that adds it. The reference points
// into the tree and holds while no nodes are added or removed.
const tree::TreeNode& node_at(const AppState& state, const std::filesystem::path& path) {
  return state.tree[*state.path_index.find(path)];
}

// Three files of 500 bytes: 1.50 kB in all.
void write_project(const TempDir& dir) {
  // Each first line is padded to the full size, here 13 + 487 = 500 bytes, so totals can be worked
  // out by hand: src alone holds 1000 bytes.
  dir.write("src/main.rs", "fn main() {}\n" + std::string(487, 'm'));
  dir.write("src/lib.rs", "pub fn lib() {}\n" + std::string(484, 'l'));
  dir.write("README.md", "# Readme\n" + std::string(491, 'r'));
}

TEST(ScanMessages, FinishedScanLeavesASortedCountedTree) {
  TempDir dir;
  write_project(dir);
  auto state = new_state();
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));

  EXPECT_EQ(state->status_text, "Scan complete: 3 files, 2 dirs, 1.50 kB");
  EXPECT_EQ(state->status_kind, StatusKind::Info);
  EXPECT_FALSE(state->running_task);
  EXPECT_FALSE(state->scan_receiver);
  EXPECT_FALSE(state->scan_started_at);
  // The folder stands before the file, and inside src the names are in alphabetical order although
  // main.rs was written first.
  EXPECT_EQ(root_children(*state), (std::vector<std::string>{"src", "README.md"}));
  const tree::TreeNode& src = node_at(*state, dir.path() / "src");
  std::vector<std::string> src_names;
  for (std::size_t child : src.children)
    src_names.push_back(tree::display_name(state->tree[child]));
  EXPECT_EQ(src_names, (std::vector<std::string>{"lib.rs", "main.rs"}));

  // A fresh scan leaves the files checked, so the selection total must be the sum over all three.
  std::uint64_t expected = 0;
  for (const char* name : {"src/main.rs", "src/lib.rs", "README.md"}) {
    const std::string text = testing_support::read_file(dir.path() / name);
    // The lookup gives null for a file without a count, so it is asserted before it is read.
    const scan::FileTokenCounts* counts = state->file_token_counts.find(dir.path() / name);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->primary, o200k(text));
    expected += o200k(text);
  }
  EXPECT_EQ(state->selection_tokens, expected);
  // 3 files <= the default limit of 100: the root's children are opened, nothing deeper.
  EXPECT_TRUE(src.expanded);
  // With the default settings the end of the scan starts no marker scan.
  EXPECT_FALSE(state->secret_scan_running);
}

TEST(ScanMessages, AutoExpansionAtTheLimitAndOnePast) {
  // The project has three files: a limit of 3 still opens the tree (3 <= 3), 2 does not, and 0
  // opens nothing rather than meaning "no limit".
  for (std::uint64_t limit : {3u, 2u, 0u}) {
    TempDir dir;
    write_project(dir);
    records::AppConfig config;
    config.auto_expand_limit = limit;
    auto state = new_state(config);
    LogLines logs;
    start_scan(*state, dir.path());
    ASSERT_TRUE(run_frames_until_finished(*state));
    const bool opened = limit == 3;
    EXPECT_EQ(node_at(*state, dir.path() / "src").expanded, opened) << limit;
    EXPECT_EQ(logs.contains(std::string("info|") + kTarget +
                            "|Auto-expanding nodes as total file count (3) <= limit (3)."),
              opened);
  }
}

TEST(ScanMessages, RecordsTheScanUsageEvent) {
  TempDir dir;
  write_project(dir);
  // The metrics file lies beside src, and just src is scanned below, so that file cannot enter the
  // counts.
  std::shared_ptr<metrics::MetricsClient> client =
      testing_support::recording_metrics(dir.path() / "metrics" / "metrics-state.json");
  ASSERT_TRUE(client->enabled);
  auto state = new_state();
  state->metrics = client;
  start_scan(*state, dir.path() / "src");
  ASSERT_TRUE(run_frames_until_finished(*state));

  // The mutex guards the client's state; it is held to the end of the test because event is a
  // reference into the list.
  std::lock_guard lock(client->state_mutex);
  ASSERT_FALSE(client->state.events.empty());
  const metrics::MetricEvent& event = client->state.events.back();
  EXPECT_EQ(event.event_type, "workspace_scan_completed");
  EXPECT_FALSE(event.token_count);
  EXPECT_EQ(event.details.at("scan_backend"), "condensa");
  EXPECT_EQ(event.details.at("file_count"), 2);
  // The one directory is the scanned folder itself.
  EXPECT_EQ(event.details.at("directory_count"), 1);
  EXPECT_EQ(event.details.at("total_size_bytes"), 1000);
  EXPECT_EQ(event.details.at("error_count"), 0);
  // The duration differs from run to run, so its type is checked and not its value.
  EXPECT_TRUE(event.details.at("duration_ms").is_number_unsigned() ||
              event.details.at("duration_ms").is_number_integer());
  // Fixes the set of keys: a detail added to the event fails here until this test is changed with
  // it.
  EXPECT_EQ(event.details.size(), 6u);
}

TEST(ScanMessages, RestoresTheSavedProjectState) {
  // No file is called "src\main.rs" as written, so the second spelling falls back to src/main.rs
  // and both rounds end alike.
  for (const char* saved_name : {"src/main.rs", "src\\main.rs"}) {
    TempDir dir;
    write_project(dir);
    records::ReportOptions options;
    options.backend = records::ContextBackend::Legacy;
    options.execution_mode = records::ExecutionMode::Cli;
    options.model = records::TokenizerModel::Claude;
    // "gone.rs" is not on disk, so it is passed over and the status counts one restored file out
    // of two entries.
    ASSERT_TRUE(records::save_project_state(
        dir.path(),
        records::new_project_state(dir.path(), {saved_name, "gone.rs"}, "Explain this.", options)));
    auto state = new_state();
    start_scan(*state, dir.path());
    ASSERT_TRUE(run_frames_until_finished(*state));

    EXPECT_EQ(state->status_text, "Restored .prcl project state (1 selected files).");
    EXPECT_EQ(node_at(*state, dir.path() / "src/main.rs").check, records::CheckState::Checked);
    EXPECT_EQ(node_at(*state, dir.path() / "src/lib.rs").check, records::CheckState::Unchecked);
    EXPECT_EQ(node_at(*state, dir.path() / "README.md").check, records::CheckState::Unchecked);
    // One checked and one unchecked file make src Partial, and that carries on up to the root.
    EXPECT_EQ(node_at(*state, dir.path() / "src").check, records::CheckState::Partial);
    EXPECT_EQ(state->tree[*state->root_node].check, records::CheckState::Partial);
    EXPECT_EQ(state->prompt_text, "Explain this.");
    EXPECT_EQ(state->report_options.backend, records::ContextBackend::Condensa);
    EXPECT_EQ(state->report_options.execution_mode, records::ExecutionMode::Internal);
    EXPECT_EQ(state->report_options.model, records::TokenizerModel::Claude);
    const std::string main_text = testing_support::read_file(dir.path() / "src/main.rs");
    // The total follows both the restored marks and the restored model: just main.rs, counted for
    // Claude.
    EXPECT_EQ(state->selection_tokens, condensa::count_all_models(main_text).claude);
  }
}

// On Linux `\` is part of a name: a saved entry names the file written so when there is one,
// and reads `\` as `/` only when no file has the name as written; a file's own name is never
// read with `\` as a separator.
TEST(ScanMessages, RestoringTakesASavedNameAsWrittenFirst) {
  struct Case {
    std::vector<std::string> files;
    std::string saved;
    std::vector<std::string> checked;
  };
  // The first two rows have both files, so each spelling picks its own. The third falls back to
  // the slash; the fourth shows that the fallback does not work the other way, leaving nothing
  // selected. The last applies the rule to a folder name.
  const std::vector<Case> cases = {
      {{"a\\b.txt", "a/b.txt"}, "a\\b.txt", {"a\\b.txt"}},
      {{"a\\b.txt", "a/b.txt"}, "a/b.txt", {"a/b.txt"}},
      {{"a/b.txt"}, "a\\b.txt", {"a/b.txt"}},
      {{"a\\b.txt"}, "a/b.txt", {}},
      {{"x\\y/s.txt", "x/y/s.txt"}, "x\\y/s.txt", {"x\\y/s.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    TempDir dir;
    for (const std::string& file : c.files)
      dir.write(file, "text\n");
    ASSERT_TRUE(records::save_project_state(
        dir.path(), records::new_project_state(dir.path(), {c.saved}, "", {})));
    auto state = new_state();
    start_scan(*state, dir.path());
    ASSERT_TRUE(run_frames_until_finished(*state));
    EXPECT_EQ(state->status_text,
              fmt::format("Restored .prcl project state ({} selected files).", c.checked.size()));
    for (const std::string& file : c.files) {
      const bool expected = std::find(c.checked.begin(), c.checked.end(), file) != c.checked.end();
      // Files that must stay unselected are compared too: a scan marks files as checked, so
      // restoring has to clear them as well as keep the right one.
      EXPECT_EQ(node_at(*state, dir.path() / file).check == records::CheckState::Checked, expected)
          << file;
    }
  }
}

// A saved state may come with a clone: restoring it never switches off the redaction the settings
// ask for, while settings that switch it off keep the state's choice.
TEST(ScanMessages, ARestoredStateCannotSwitchOffTheSettingsRedaction) {
  for (const bool settings_redact : {true, false}) {
    TempDir dir;
    write_project(dir);
    records::ReportOptions options;
    // Saved as off in both rounds, so the outcome follows the settings: on stays on, and off stays
    // off.
    options.redact_secrets = false;
    ASSERT_TRUE(records::save_project_state(
        dir.path(), records::new_project_state(dir.path(), {"src/main.rs"}, "", options)));
    records::AppConfig config;
    config.context_redact_secrets = settings_redact;
    auto state = new_state(config);
    start_scan(*state, dir.path());
    ASSERT_TRUE(run_frames_until_finished(*state));
    EXPECT_EQ(state->status_text, "Restored .prcl project state (1 selected files).");
    EXPECT_EQ(state->report_options.redact_secrets, settings_redact);
  }
}

TEST(ScanMessages, UnreadableProjectStateKeepsTheScansMarks) {
  TempDir dir;
  write_project(dir);
  // The file exists but cannot be parsed. That costs a warning, and the scan still ends normally
  // with every node checked.
  dir.write(".prcl/project_state.json", "{ not json");
  auto state = new_state();
  LogLines logs;
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  // The folder's own .prcl stays out of the tree even though hidden files are listed.
  EXPECT_TRUE(state->status_text.starts_with("Scan complete: 3 files, 2 dirs"))
      << state->status_text;
  for (const tree::TreeNode& node : state->tree)
    EXPECT_EQ(node.check, records::CheckState::Checked);
  bool warned = false;
  // Just the start of the line is compared; what follows "Failed to parse " is left open.
  for (const std::string& line : logs.lines())
    warned = warned || line.starts_with(std::string("warn|") + kTarget +
                                        "|Failed to load project state: Failed to parse ");
  EXPECT_TRUE(warned);
}

TEST(ScanMessages, CancelledScanFinishesWithAnEmptyTree) {
  TempDir dir;
  write_project(dir);
  auto state = new_state();
  // Cancelling has no closing text of its own: the scan ends on the usual road, with zero counts
  // and no root.
  start_scan(*state, dir.path(), /*cancel_at_once=*/true);
  ASSERT_TRUE(run_frames_until_finished(*state));
  EXPECT_EQ(state->status_text, "Scan complete: 0 files, 0 dirs, 0 B");
  EXPECT_TRUE(state->tree.empty());
  EXPECT_FALSE(state->root_node);
}

// A scan channel fed by the test itself.
struct FakeScan {
  // Belongs to this object, so the channel closes when the object is destroyed; one test relies on
  // that to end a scan without Finished.
  scan::ScanSender sender;
  explicit FakeScan(AppState& state, const std::filesystem::path& root) {
    // The state is put into its scanning form first, and then given the receiving end of the new
    // channel.
    testing_support::reset_for_scan(state, root);
    auto [scan_sender, receiver] = support::make_channel<scan::ScanMessage>();
    sender = std::move(scan_sender);
    state.scan_receiver = std::move(receiver);
  }
  void node(const std::filesystem::path& path, bool is_dir) {
    // Sending just queues the node; the tree changes when handle_scan_messages is called.
    sender.send({scan::ScanMessage::Node{testing_support::make_node(path, is_dir)}});
  }
};

TEST(ScanMessages, ReportsOrphansThatNeverFoundTheirParent) {
  auto state = new_state();
  FakeScan scan(*state, "/r");
  scan.node("/r", true);
  // The folder /r/missing is not sent, so all seven files stay parked under that one parent path.
  for (int i = 1; i <= 7; ++i)
    scan.node(fmt::format("/r/missing/x{}", i), false);
  scan.sender.send({scan::ScanMessage::Finished{}});
  LogLines logs;
  handle_scan_messages(*state);

  const std::string warn = std::string("warn|") + kTarget + "|";
  std::vector<std::string> report;
  // Keeps the handler's warnings in their order and strips level and target. Five children are
  // listed by name, and the other 7 - 5 = 2 are summed up in the last line.
  for (const std::string& line : logs.lines()) {
    if (line.starts_with(warn))
      report.push_back(line.substr(warn.size()));
  }
  EXPECT_EQ(report, (std::vector<std::string>{
                        "Scan finished with 1 unresolved orphan parent path(s).",
                        " - Missing Parent: /r/missing",
                        "   - Orphaned Child: /r/missing/x1",
                        "   - Orphaned Child: /r/missing/x2",
                        "   - Orphaned Child: /r/missing/x3",
                        "   - Orphaned Child: /r/missing/x4",
                        "   - Orphaned Child: /r/missing/x5",
                        "   - ...and 2 more orphans for this parent",
                    }));
  EXPECT_TRUE(state->orphan_nodes.empty());
  // The root and the seven orphans stay in the tree as 8 nodes, but the orphans are linked to no
  // parent; just the waiting list is emptied.
  EXPECT_EQ(state->tree.size(), 8u);
  EXPECT_TRUE(state->tree[0].children.empty());
}

// What a node list leaves in the tree: each node's children, the root, the parked nodes, the
// index's answer for every path and the counts.
std::string tree_outline(const AppState& state) {
  // 99 stands for "no root": the trees compared here have at most 9 nodes, so it cannot be
  // mistaken for an index.
  std::string outline =
      fmt::format("root {} orphans {} files {} dirs {} bytes {}\n", state.root_node.value_or(99),
                  state.orphan_nodes.size(), state.scan_stats.total_files,
                  state.scan_stats.total_dirs, state.scan_stats.total_bytes);
  for (const tree::TreeNode& node : state.tree) {
    // Prints the index's answer beside the path, which shows where a path held by two nodes leads.
    outline += fmt::format("{} -> {} [{}]", node.path.native(), *state.path_index.find(node.path),
                           fmt::join(node.children, ","));
    outline += node.expanded ? " open\n" : "\n";
  }
  for (const tree::LargestFileEntry& entry : state.scan_stats.largest_files)
    outline += fmt::format("{} {}\n", entry.path, entry.size);
  return outline;
}

TEST(ScanMessages, NodeBatchLinksLikeNodesSentOneByOne) {
  // Out of the scan's order on purpose: a file before its folder, a repeated path, a path
  // spelled with extra separators, one outside the folder, a second batch into a grown tree.
  const std::vector<std::pair<std::string, bool>> first = {
      {"/r/src/a.rs", false},    {"/r", true},
      {"/r/src", true},          {"/r/src/a.rs", false},
      {"/r//src/./b.rs", false}, {"/elsewhere/x", false},
      {"/r/README.md", false}};
  const std::vector<std::pair<std::string, bool>> second = {{"/r/src/c.rs", false},
                                                            {"/r/docs/d.md", false}};
  // Fills size_text as well as the size, so nodes sent either way start out equal.
  auto made = [](const std::pair<std::string, bool>& entry, std::uint64_t size) {
    tree::TreeNode node = testing_support::make_node(entry.first, entry.second, size);
    node.size_text = support::format_size(size);
    return node;
  };
  auto one_by_one = new_state();
  auto batched = new_state();
  FakeScan single(*one_by_one, "/r");
  FakeScan batch(*batched, "/r");
  // Grows by 3 for each entry, folders included, so the file sizes are all different (1, 10, 13,
  // 16 and so on) and the order of the largest files has no ties.
  std::uint64_t size = 1;
  for (const auto* list : {&first, &second}) {
    std::vector<tree::TreeNode> nodes;
    for (const auto& entry : *list) {
      nodes.push_back(made(entry, entry.second ? 0 : size));
      // The node is copied into the single message, so the list is still whole when it is moved
      // into the batch below.
      single.sender.send({scan::ScanMessage::Node{nodes.back()}});
      size += 3;
    }
    batch.sender.send({scan::ScanMessage::NodeBatch{std::move(nodes)}});
    handle_scan_messages(*one_by_one);
    handle_scan_messages(*batched);
    // Compared after both lists: the first starts from an empty tree, the second has to link into
    // the tree the first one left.
    EXPECT_EQ(tree_outline(*batched), tree_outline(*one_by_one));
  }
  EXPECT_EQ(batched->tree.size(), 9u);
  EXPECT_EQ(batched->tree[2].children, (std::vector<std::size_t>{0, 3, 4, 7}));
  // Two parents did not arrive, /elsewhere and /r/docs, and Finished was not sent, so their
  // children are still parked.
  EXPECT_EQ(batched->orphan_nodes.size(), 2u);
}

TEST(ScanMessages, ErrorsStatusesAndStatsBeforeFinished) {
  auto state = new_state();
  FakeScan scan(*state, "/r");
  // Fixed beforehand so the later check shows that a scan error changes the status text but not
  // its kind.
  state->status_kind = StatusKind::Info;
  scan.sender.send({scan::ScanMessage::Status{"Walking"}});
  handle_scan_messages(*state);
  EXPECT_EQ(state->status_text, "Walking");
  handle_scan_messages(*state);  // nothing queued: nothing changes
  EXPECT_EQ(state->status_text, "Walking");
  EXPECT_TRUE(state->scanning);

  scan.sender.send({scan::ScanMessage::Error{"boom"}});
  // These statistics carry no errors, yet "boom" is still there after they are handled: they are
  // added to the totals, not put in their place.
  tree::ScanStats delta;
  delta.total_files = 4;
  scan.sender.send({scan::ScanMessage::Stats{delta}});
  handle_scan_messages(*state);
  EXPECT_EQ(state->status_text, "Scan error: boom");
  EXPECT_EQ(state->status_kind, StatusKind::Info);
  EXPECT_EQ(state->scan_stats.errors, std::vector<std::string>{"boom"});
  EXPECT_EQ(state->scan_stats.total_files, 4u);
}

TEST(ScanMessages, MessagesQueuedAfterFinishedAreStillApplied) {
  auto state = new_state();
  FakeScan scan(*state, "/r");
  scan.sender.send({scan::ScanMessage::Finished{}});
  // Queued behind Finished before the handler runs. One call empties the whole queue, so this text
  // replaces the completion text even though the scan has already ended.
  scan.sender.send({scan::ScanMessage::Status{"late"}});
  handle_scan_messages(*state);
  EXPECT_FALSE(state->scanning);
  EXPECT_FALSE(state->scan_receiver);
  EXPECT_EQ(state->status_text, "late");
}

TEST(ScanMessages, ChannelClosedWithoutFinishedEndsTheScan) {
  auto state = new_state();
  {
    // The block destroys the sender with its object, which closes the channel. The node already
    // queued is still delivered, and the closing then counts as the end of the scan.
    FakeScan scan(*state, "/r");
    scan.node("/r", true);
  }
  handle_scan_messages(*state);
  EXPECT_FALSE(state->scanning);
  EXPECT_FALSE(state->scan_receiver);
  EXPECT_EQ(state->status_text, "Scan complete: 0 files, 1 dirs, 0 B");
}

TEST(ScanMessages, NoScanMeansNothingToDo) {
  auto state = new_state();
  // Without a receiver the handler leaves the state alone, so it may be called on a frame when no
  // scan runs.
  handle_scan_messages(*state);
  EXPECT_EQ(state->status_text, kReadyStatus);
}

const std::string kSecretLine = "token = ghp_" + std::string(36, 'a') + "\n";

// One file with a secret and one without, so a marker scan has to tell them apart.
void write_secret_project(const TempDir& dir) {
  dir.write("src/keys.txt", kSecretLine);
  dir.write("clean.txt", "nothing here\n");
}

// The marker scan needs the tree indicators and at least one of the two checks. Here redaction
// alone is on, which is enough.
records::AppConfig markers_on() {
  records::AppConfig config;
  config.show_secret_indicators_in_tree = true;
  config.context_security_check = false;
  config.context_redact_secrets = true;
  return config;
}

TEST(ScanMessages, SecretMarkerScanReportsFlaggedFiles) {
  TempDir dir;
  write_secret_project(dir);
  auto state = new_state(markers_on());
  start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  // Still set after the folder scan has ended: the marker scan starts at that point, and its
  // result has not been handled yet.
  EXPECT_TRUE(state->secret_scan_running);
  ASSERT_TRUE(state->secret_scan_cancel);
  // Takes the message off the channel directly, so the test sees the raw result and not what the
  // handler makes of it.
  std::optional<TaskMessage> message = testing_support::wait_task_message(*state);
  ASSERT_TRUE(message);
  auto* result = std::get_if<TaskMessage::SecretIndicatorResult>(&message->payload);
  ASSERT_NE(result, nullptr);
  auto* found = std::get_if<TaskMessage::SecretIndicators>(&result->result);
  ASSERT_NE(found, nullptr);
  // Flagged files are named relative to the scanned folder.
  EXPECT_TRUE(found->flagged_paths.contains("src/keys.txt"));
  EXPECT_FALSE(found->flagged_paths.contains("clean.txt"));
  EXPECT_EQ(found->files_scanned, 2u);
}

TEST(ScanMessages, SecretMarkerScanStartsOnlyWhenItsConditionsHold) {
  struct Case {
    const char* name;
    bool show;
    bool security_check;
    bool redact;
    bool already_running;
    bool files;
  };
  // Each row breaks one condition and keeps the others. The third has just the security check on,
  // which would be enough if no marker scan were running.
  const std::vector<Case> cases = {
      {"markers off", false, true, true, false, true},
      {"checks off", true, false, false, false, true},
      {"already running", true, true, false, true, true},
      {"no files", true, true, true, false, false},
  };
  for (const Case& test : cases) {
    TempDir dir;
    if (test.files)
      write_secret_project(dir);
    records::AppConfig config;
    config.show_secret_indicators_in_tree = test.show;
    config.context_security_check = test.security_check;
    config.context_redact_secrets = test.redact;
    auto state = new_state(config);
    start_scan(*state, dir.path());
    // Has to come after the start, which clears it, and before the frames, because the condition
    // is looked at when the folder scan finishes.
    state->secret_scan_running = test.already_running;  // StartScan itself clears it
    ASSERT_TRUE(run_frames_until_finished(*state));
    // In the running case the flag stays set, so the missing cancel flag is what shows that no
    // second scan was started.
    EXPECT_EQ(state->secret_scan_running, test.already_running) << test.name;
    EXPECT_FALSE(state->secret_scan_cancel) << test.name;
    // Absence can be seen just by waiting; 50 ms without a message counts as none.
    EXPECT_FALSE(testing_support::wait_task_message(*state, std::chrono::milliseconds(50)))
        << test.name;
  }
}

TEST(ScanMessages, SecretMarkerScanUsesThePreviewSizeLimit) {
  // A secret past the first mebibyte of a 1.5 MB file: only a limit above 1 MiB lets it be seen.
  for (std::int64_t limit : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{2'000'000}}) {
    TempDir dir;
    // The secret starts at byte 1,500,000, beyond 1 MiB = 1,048,576 but within 2,000,000. The
    // limits -1 and 0 leave it unseen, so neither of them means "no limit".
    dir.write("big.txt", std::string(1'500'000, '\n') + kSecretLine);
    records::AppConfig config = markers_on();
    config.max_file_size_preview = limit;
    auto state = new_state(config);
    start_scan(*state, dir.path());
    ASSERT_TRUE(run_frames_until_finished(*state));
    std::optional<TaskMessage> message = testing_support::wait_task_message(*state);
    ASSERT_TRUE(message);
    auto& result = std::get<TaskMessage::SecretIndicatorResult>(message->payload);
    auto& found = std::get<TaskMessage::SecretIndicators>(result.result);
    EXPECT_EQ(found.flagged_paths.contains("big.txt"), limit == 2'000'000) << limit;
  }
}

TEST(SecretIndicatorTask, CancelledScanSendsNothing) {
  TempDir dir;
  write_secret_project(dir);
  auto [sender, receiver] = support::make_channel<TaskMessage>();
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  // The task runs on this thread, so the channel can be read at once without waiting. The test
  // still holds the sender, which keeps the channel open and makes the status Empty.
  run_secret_indicator_task(sender, dir.path(), {"src/keys.txt"}, std::nullopt, cancel);
  EXPECT_EQ(receiver.try_receive().status, support::ReceiveStatus::Empty);
  cancel->store(false);
  // The same call with the flag lowered does send, so the silence above came from the flag and not
  // from the arguments.
  run_secret_indicator_task(sender, dir.path(), {"src/keys.txt"}, std::nullopt, cancel);
  EXPECT_EQ(receiver.try_receive().status, support::ReceiveStatus::Received);
}

TEST(NextFileRelPath, ListsEveryFileUnderTheRootInNodeOrder) {
  testing_support::TreeBuilder builder("/r");
  builder.add_dir("src");
  builder.add_file("src/b.rs");
  builder.add_file("a.txt");
  std::size_t outside = builder.add_file("z");
  // The node keeps its place in the tree, but its path now lies outside the root: the path decides
  // whether a file is listed.
  builder.tree().tree[outside].path = "/elsewhere/z";
  // An unchecked node at this position drops nothing from the list.
  builder.tree().tree[1].check = records::CheckState::Unchecked;
  std::vector<std::string> paths;
  // The call moves this position past the file it returns, so the loop goes on from there; an
  // empty result ends it.
  std::size_t position = 0;
  while (auto path = next_file_rel_path(builder.tree().tree, position, "/r"))
    paths.push_back(*path);
  // Folders are skipped, and b.rs stands before a.txt because it was added first, not by name.
  EXPECT_EQ(paths, (std::vector<std::string>{"src/b.rs", "a.txt"}));
}

}  // namespace
}  // namespace zarovadav2::app
