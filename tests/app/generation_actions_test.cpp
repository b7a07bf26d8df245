#include <gtest/gtest.h>

#include <fmt/format.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/actions.hpp"
#include "app/background_tasks.hpp"
#include "app/findings_report.hpp"
#include "app/generated_context.hpp"
#include "app/generation_actions.hpp"
#include "app/task_messages.hpp"
#include "cli/pack.hpp"
#include "common/app_fixture.hpp"
#include "common/fake_desktop.hpp"
#include "common/recording_metrics.hpp"
#include "common/temp_dir.hpp"
#include "common/tree_fixture.hpp"
#include "generate/budget_fitting.hpp"
#include "generate/compat_loader.hpp"
#include "metrics/client.hpp"
#include "metrics/recorded_facts.hpp"
#include "secrets/findings_report.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::FakeDesktop;
using testing_support::LogLines;
using testing_support::TempDir;

constexpr const char* kActions = "zarovadav2::app::actions";

std::vector<metrics::MetricEvent> events_of(metrics::MetricsClient& client, std::string_view type) {
  std::lock_guard lock(client.state_mutex);
  std::vector<metrics::MetricEvent> found;
  for (const metrics::MetricEvent& event : client.state.events) {
    if (event.event_type == type)
      found.push_back(event);
  }
  return found;
}

// A scanned project with a secret in one file, a fake desktop and recorded usage events.
struct Window {
  TempDir dir;
  std::filesystem::path project;
  std::unique_ptr<AppState> state;
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  std::shared_ptr<metrics::MetricsClient> metrics;

  Window() {
    project = dir.mkdir("project");
    dir.write("project/src/main.rs", "fn main() {\n    // start\n    println!(\"hi\");\n}\n");
    dir.write("project/src/lib.rs", "pub fn add(a: i32, b: i32) -> i32 {\n\n    a + b\n}\n");
    dir.write("project/README.md", "# Demo\n\nA small project.\n");
    dir.write("project/config.py", "AWS_ACCESS_KEY_ID = \"AKIAIOSFODNN7EXAMPLE\"\nprint('x')\n");
    state = testing_support::new_state();
    state->desktop = desktop;
    metrics =
        testing_support::recording_metrics(dir.path() / "metrics-home" / "metrics-state.json");
    state->metrics = metrics;
    testing_support::start_scan(*state, project);
    EXPECT_TRUE(testing_support::run_frames_until_finished(*state));
    state->status_text = "scanned";
  }

  // Frames until the running job has sent its closing message.
  bool finish_job() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      handle_task_messages(*state);
      if (!state->busy)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void run(UiAction action) {
    push_action(*state, std::move(action));
    process_actions(*state);
  }

  void uncheck_all() {
    for (tree::TreeNode& node : state->tree)
      node.check = records::CheckState::Unchecked;
  }
};

TEST(GenerationRequest, CollectsCheckedFilesInByteOrderOnce) {
  testing_support::TreeBuilder builder("/p");
  builder.add_dir("src");
  builder.add_file("src/z.rs");
  builder.add_dir("src2");
  builder.add_file("src2/a.rs");
  builder.add_file("a.txt");
  builder.add_file("B.txt");
  const std::size_t unchecked = builder.add_file("c.txt");
  tree::TreeState& tree = builder.tree();
  tree.tree[unchecked].check = records::CheckState::Unchecked;
  tree.tree.push_back(tree.tree[builder.add_file("dup.txt")]);

  auto request = prepare_generation_request(tree.root_folder, tree.tree);
  ASSERT_TRUE(request.ok()) << request.error().message();
  EXPECT_EQ(request->root, std::filesystem::path("/p"));
  EXPECT_EQ(request->paths,
            (std::vector<std::string>{"B.txt", "a.txt", "dup.txt", "src/z.rs", "src2/a.rs"}));

  for (tree::TreeNode& node : tree.tree) {
    if (!node.is_dir)
      node.check = records::CheckState::Unchecked;
  }
  EXPECT_EQ(prepare_generation_request(tree.root_folder, tree.tree).error().message(),
            "No files are selected.");
  EXPECT_EQ(prepare_generation_request(std::nullopt, tree.tree).error().message(),
            "Cannot generate context: No directory is currently open.");
}

// A name that is not UTF-8 is shown lossy but opened by its own bytes, as pack opens it.
TEST(GenerationRequest, NamesThatAreNotUtf8AreOpenedByTheirBytes) {
  TempDir dir;
  const std::string latin1 = "caf\xe9.txt";
  dir.write(latin1, "hello\n");
  dir.write("plain.txt", "plain\n");
  testing_support::TreeBuilder builder(dir.path());
  builder.add_file(latin1);
  builder.add_file("plain.txt");

  auto request = prepare_generation_request(builder.tree().root_folder, builder.tree().tree);
  ASSERT_TRUE(request.ok()) << request.error().message();
  EXPECT_EQ(request->paths, (std::vector<std::string>{"caf\xef\xbf\xbd.txt", "plain.txt"}));
  EXPECT_EQ(request->file_names, (std::vector<std::string>{latin1, "plain.txt"}));
  records::ReportOptions options;
  options.format = records::OutputFormat::Xml;
  auto input = generate::load_compat_files(*request, options);
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(input->files.size(), 2u);
  EXPECT_EQ(input->files[0].content, "hello\n");
  EXPECT_EQ(input->files[1].content, "plain\n");
}

std::string secrets_text(const std::filesystem::path& folder,
                         const std::vector<SecretFindingRow>& findings) {
  return secrets::format_secret_findings_report(folder.string(), findings);
}

SecretFindingRow finding(std::string path, std::uint32_t line, std::string preview) {
  return SecretFindingRow{std::move(path),    "aws_access_key", "high",
                          std::move(preview), "engine",         line};
}

TEST(FindingsReportFromState, WritesOnlyWhenAskedAndWarnsOnAReadOnlyFolder) {
  TempDir dir;
  auto state = testing_support::new_state();
  state->root_folder = dir.path();
  state->secret_findings = {finding("a.py", 1, "x")};
  state->config.write_secret_findings_file = false;
  EXPECT_FALSE(write_secret_findings_report(*state));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".prcl"));

  state->config.write_secret_findings_file = true;
  auto written = write_secret_findings_report(*state);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, dir.path() / ".prcl" / "secret_findings.md");
  EXPECT_EQ(testing_support::read_file(*written), secrets_text(dir.path(), state->secret_findings));

  if (::geteuid() != 0) {
    ::chmod((dir.path() / ".prcl").c_str(), 0555);
    LogLines logs;
    EXPECT_FALSE(write_secret_findings_report(*state));
    ::chmod((dir.path() / ".prcl").c_str(), 0755);
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].rfind("warn|zarovadav2::app::helpers|Failed to write secret "
                                    "findings report: ",
                                    0),
              0u);
  }
}

records::ReportOptions legacy_options() {
  records::ReportOptions options;
  options.backend = records::ContextBackend::Legacy;
  options.format = records::OutputFormat::Markdown;
  return options;
}

TEST(GenerationActions, RefuseWhileBusyAndWithoutAFolder) {
  struct Case {
    UiAction action;
    std::string busy_log;
    std::string folder_status;
    std::string folder_log;
  };
  const records::ReportOptions condensa;
  const std::vector<Case> cases = {
      {UiAction{UiAction::GenerateReport{condensa}}, "Cannot generate context",
       "No directory open to generate context from.",
       "Context generation attempted with no directory open."},
      {UiAction{UiAction::GenerateReport{legacy_options()}}, "Cannot generate report",
       "No directory open to generate report from.",
       "Generate report attempted with no directory open."},
      {UiAction{UiAction::CopyReport{condensa}}, "Cannot copy context",
       "No directory open to generate context from.",
       "Copy context attempted with no directory open."},
      {UiAction{UiAction::CopyReport{legacy_options()}}, "Cannot copy report",
       "No directory open to generate report from.",
       "Copy report attempted with no directory open."},
      {UiAction{UiAction::CompareCompressionTokens{condensa}}, "Cannot compare compression levels",
       "No directory open to compare compression levels.",
       "Compression comparison attempted with no directory open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder_log);
    auto state = testing_support::new_state();
    auto desktop = std::make_shared<FakeDesktop>();
    state->desktop = desktop;
    {
      LogLines logs;
      state->scanning = true;
      state->status_kind = StatusKind::Success;
      push_action(*state, c.action);
      process_actions(*state);
      EXPECT_EQ(state->status_text, "Busy with another task (scan/report).");
      EXPECT_EQ(state->status_kind, StatusKind::Success);
      EXPECT_TRUE(logs.contains(std::string("warn|") + kActions + "|" + c.busy_log +
                                ": Another background task is running."));
      EXPECT_FALSE(state->running_task);
    }
    {
      LogLines logs;
      state->scanning = false;
      push_action(*state, c.action);
      process_actions(*state);
      EXPECT_EQ(state->status_text, c.folder_status);
      EXPECT_TRUE(logs.contains(std::string("warn|") + kActions + "|" + c.folder_log));
      EXPECT_FALSE(state->busy);
    }
    EXPECT_TRUE(desktop->boxes.empty());
  }

  auto state = testing_support::new_state();
  LogLines logs;
  for (bool busy : {true, false}) {
    state->busy = busy;
    state->status_text = "unchanged";
    push_action(*state, UiAction{UiAction::RefreshLivePreview{condensa}});
    process_actions(*state);
    EXPECT_EQ(state->status_text, "unchanged");
  }
  for (const std::string& line : logs.lines()) {
    if (line.rfind("debug|", 0) != 0) {
      EXPECT_EQ(line.find(kActions), std::string::npos) << line;
    }
  }
}

TEST(GenerationActions, NothingCheckedFailsToPrepareWithBoxAndOneUsageEvent) {
  Window window;
  window.uncheck_all();
  const std::string message = "Failed to prepare context request: No files are selected.";
  window.run(UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  EXPECT_EQ(window.state->status_text, message);
  EXPECT_FALSE(window.state->busy);
  ASSERT_EQ(window.desktop->boxes.size(), 1u);
  EXPECT_EQ(window.desktop->boxes[0].title, "Context Generation Failed");
  EXPECT_EQ(window.desktop->boxes[0].text, message);
  auto failed = events_of(*window.metrics, "context_generation_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].details.size(), 3u);
  EXPECT_EQ(failed[0].details.at("error_category"), "prepare");
  EXPECT_EQ(failed[0].details.at("backend"), "Condensa");
  EXPECT_EQ(failed[0].details.at("execution_mode"), "Internal");

  window.run(UiAction{UiAction::CopyReport{records::ReportOptions{}}});
  window.run(UiAction{UiAction::CompareCompressionTokens{records::ReportOptions{}}});
  EXPECT_EQ(window.state->status_text,
            "Failed to prepare compression comparison: No files are selected.");
  ASSERT_EQ(window.desktop->boxes.size(), 3u);
  EXPECT_EQ(window.desktop->boxes[1].title, "Context Generation Failed");
  EXPECT_EQ(window.desktop->boxes[2].title, "Compression Comparison Failed");
  EXPECT_EQ(events_of(*window.metrics, "context_generation_failed").size(), 1u);
}

TEST(GenerationActions, GenerateWritesTheBlockCopiesItAndRecordsThirteenDetails) {
  Window window;
  records::ReportOptions options;
  options.compression = records::CompressionLevel::Balanced;
  options.max_tokens = 50000;
  window.state->config.context_auto_copy_to_clipboard = true;
  window.state->config.show_secret_findings_window = true;
  window.state->prompt_text = "Explain this.";
  window.run(UiAction{UiAction::GenerateReport{options}});
  const std::filesystem::path block = window.project / ".prcl" / "context_block.md";
  EXPECT_EQ(window.state->status_text,
            "Generating context to " + block.string() +
                " (compression: Balanced, token budget: 50000 tokens hard cap)...");
  EXPECT_TRUE(window.state->busy);
  ASSERT_TRUE(window.state->generation_run);
  EXPECT_EQ(window.state->generation_run->selected_file_count, 4u);

  window.run(UiAction{UiAction::CompareCompressionTokens{options}});
  EXPECT_EQ(window.state->status_text, "Busy with another task (scan/report).");

  ASSERT_TRUE(window.finish_job());
  EXPECT_FALSE(window.state->running_task);
  EXPECT_EQ(window.state->status_text,
            "Report saved to " + block.string() + " and copied to clipboard.");
  const std::string written = testing_support::read_file(block);
  EXPECT_EQ(window.state->generated_text, written);
  ASSERT_EQ(window.desktop->copies.size(), 1u);
  EXPECT_EQ(window.desktop->copies[0], written);
  EXPECT_NE(written.find("Explain this."), std::string::npos);
  EXPECT_EQ(window.state->last_output_path, block);
  EXPECT_EQ(window.state->generated_token_count,
            generate::count_generated_tokens(written, window.state->report_options.model));
  EXPECT_FALSE(window.state->secret_findings.empty());
  EXPECT_TRUE(window.state->show_findings_window);
  EXPECT_FALSE(window.state->generation_run);

  auto generated = events_of(*window.metrics, "context_generated");
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(generated[0].token_count, window.state->generated_token_count);
  const metrics::MetricDetails& d = generated[0].details;
  EXPECT_EQ(d.size(), 13u);
  EXPECT_EQ(d.at("backend"), "Condensa");
  EXPECT_EQ(d.at("clipboard_requested"), true);
  EXPECT_EQ(d.at("clipboard_succeeded"), true);
  EXPECT_EQ(d.at("compression"), "balanced");
  EXPECT_TRUE(d.at("duration_ms").is_number_integer());
  EXPECT_TRUE(d.at("error_category").is_null());
  EXPECT_EQ(d.at("execution_mode"), "Internal");
  EXPECT_EQ(d.at("format"), "xml");
  EXPECT_EQ(d.at("model"), "gpt5");
  EXPECT_EQ(d.at("redact_secrets"), true);
  EXPECT_EQ(d.at("security_check"), false);
  EXPECT_EQ(d.at("selected_file_count"), 4);
  EXPECT_EQ(d.at("token_cap"), 50000);
  // The upload sends what the window records, whole.
  EXPECT_EQ(metrics::as_recorded(generated[0]), generated[0]);
}

TEST(GenerationActions, AFailedAutoCopyIsReportedAndNeverClaimed) {
  Window window;
  window.desktop->copy_failure = "Failed to access clipboard";
  window.state->config.context_auto_copy_to_clipboard = true;
  window.run(UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  ASSERT_TRUE(window.finish_job());
  const std::string block = (window.project / ".prcl" / "context_block.md").string();
  EXPECT_EQ(window.state->status_text,
            "Report saved to " + block + ", but clipboard copy failed: Failed to access clipboard");
  EXPECT_EQ(window.state->clipboard_error, "Failed to access clipboard");
  ASSERT_EQ(events_of(*window.metrics, "clipboard_copy_failed").size(), 1u);
  EXPECT_EQ(events_of(*window.metrics, "clipboard_copy_failed")[0].details.at("category"),
            "clipboard_write");
  EXPECT_EQ(events_of(*window.metrics, "context_generated")[0].details.at("clipboard_succeeded"),
            false);

  // The settings ask for copies but this run did not: no copy is claimed.
  window.desktop->copy_failure.reset();
  records::ReportOptions no_copy;
  no_copy.auto_copy_to_clipboard = false;
  window.run(UiAction{UiAction::GenerateReport{no_copy}});
  ASSERT_TRUE(window.finish_job());
  EXPECT_EQ(window.state->status_text, "Report saved to " + block + ".");
  EXPECT_TRUE(window.desktop->copies.empty());
}

// A small tmpfs mounted for one test (root only; none where mounting is not allowed).
class ScopedTmpfs {
 public:
  static std::unique_ptr<ScopedTmpfs> mount(const std::filesystem::path& at, std::string options) {
    std::filesystem::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return nullptr;
    return std::unique_ptr<ScopedTmpfs>(new ScopedTmpfs(at));
  }
  ~ScopedTmpfs() { ::umount2(at_.c_str(), MNT_DETACH); }
  bool make_read_only() {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  explicit ScopedTmpfs(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The failure as the window shows it, the previous block whole and nothing half-written beside
// it, and the failed run's usage event.
void expect_write_failure_keeps_previous_block(Window& window) {
  const std::filesystem::path prcl = window.project / ".prcl";
  EXPECT_EQ(window.state->status_text,
            "Error generating report: Failed to write context block: "
            "Failed to write " +
                (prcl / "context_block.md").string());
  EXPECT_FALSE(window.state->generated_text.empty());
  EXPECT_EQ(testing_support::read_file(prcl / "context_block.md"), "previous block\n");
  for (const std::string& name : names_in(prcl))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  ASSERT_EQ(window.desktop->boxes.size(), 1u);
  EXPECT_EQ(window.desktop->boxes[0].title, "Report Generation Failed");
  auto failed = events_of(*window.metrics, "context_generation_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].details.at("error_category"), "generation");
  EXPECT_EQ(failed[0].details.at("clipboard_succeeded"), false);
  EXPECT_FALSE(failed[0].token_count);
}

// A read-only `.prcl`: a read-only mount as root (permissions do not stop root), the folder's
// mode otherwise.
TEST(GenerationBadInput, AReadOnlyPrclKeepsThePreviousBlockWhole) {
  Window window;
  const std::filesystem::path prcl = window.project / ".prcl";
  std::unique_ptr<ScopedTmpfs> mount;
  if (::geteuid() == 0) {
    mount = ScopedTmpfs::mount(prcl, "size=1m");
    if (!mount)
      GTEST_SKIP() << "root cannot mount a read-only folder here";
  }
  window.dir.write("project/.prcl/context_block.md", "previous block\n");
  if (mount)
    ASSERT_TRUE(mount->make_read_only());
  else
    ::chmod(prcl.c_str(), 0555);
  window.run(UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  const bool finished = window.finish_job();
  ::chmod(prcl.c_str(), 0755);
  ASSERT_TRUE(finished);
  expect_write_failure_keeps_previous_block(window);
}

// A full disk: the project on a small tmpfs filled up after the previous block was written
// (as root), else a file-size limit that stops the write half-way as a full disk would.
TEST(GenerationBadInput, AFullDiskKeepsThePreviousBlockWhole) {
  Window window;
  for (int i = 0; i < 40; ++i)
    window.dir.write(fmt::format("project/src/big_{}.rs", i), std::string(4000, 'a') + "\n");
  window.dir.write("project/.prcl/context_block.md", "previous block\n");
  std::unique_ptr<ScopedTmpfs> disk = ScopedTmpfs::mount(window.dir.path() / "disk", "size=256k");
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  if (disk) {
    // The project moves onto the small disk, and the rest of the disk is filled.
    const std::filesystem::path moved = window.dir.path() / "disk" / "project";
    std::filesystem::copy(window.project, moved, std::filesystem::copy_options::recursive);
    testing_support::start_scan(*window.state, moved);
    ASSERT_TRUE(testing_support::run_frames_until_finished(*window.state));
    window.project = moved;
    std::FILE* filler = std::fopen((window.dir.path() / "disk" / "filler").c_str(), "w");
    ASSERT_NE(filler, nullptr);
    const std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  } else {
    struct rlimit small = old_limit;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  window.run(UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  const bool finished = window.finish_job();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(finished);
  expect_write_failure_keeps_previous_block(window);
}

// The opened folder deleted after the request was made: the block still reaches the window (its
// files read as skipped), and the folder is not made again just to hold the block.
TEST(GenerationBadInput, ADeletedFolderIsNotMadeAgainForTheBlock) {
  TempDir dir;
  const std::filesystem::path project = dir.mkdir("project");
  dir.write("project/a.rs", "fn a() {}\n");
  auto [sender, receiver] = support::make_channel<TaskMessage>();
  generate::ContextRequest request{project, {"a.rs"}, {}};
  std::filesystem::remove_all(project);
  run_generate_task(std::move(sender), std::move(request), "", records::ReportOptions{});
  std::vector<TaskMessage> messages;
  for (auto got = receiver.try_receive(); got.status == support::ReceiveStatus::Received;
       got = receiver.try_receive())
    messages.push_back(std::move(*got.value));
  ASSERT_EQ(messages.size(), 3u);
  auto* generated = std::get_if<TaskMessage::ContextGenerated>(&messages[1].payload);
  ASSERT_NE(generated, nullptr);
  EXPECT_NE(generated->text.find(generate::kReadErrorPlaceholder), std::string::npos);
  auto* finished = std::get_if<TaskMessage::TaskFinished>(&messages[2].payload);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(std::get<std::string>(finished->result),
            "Failed to write context block: Failed to create " + (project / ".prcl").string());
  EXPECT_FALSE(std::filesystem::exists(project));
}

TEST(GenerationActions, AFolderThatCannotHoldPrclFailsWithTheCreateText) {
  Window window;
  window.dir.write("project/.prcl", "a file where the folder should be");
  window.run(UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  ASSERT_TRUE(window.finish_job());
  EXPECT_EQ(window.state->status_text,
            "Error generating report: Failed to write context block: Failed to create " +
                (window.project / ".prcl").string());
  EXPECT_FALSE(window.state->generated_text.empty());
}

TEST(GenerationActions, CopyReportGeneratesOnTheWindowThread) {
  Window window;
  window.state->config.show_secret_findings_window = false;
  records::ReportOptions options;
  options.auto_copy_to_clipboard = false;  // the action copies whatever this says
  options.open_generated_output_window = false;
  window.run(UiAction{UiAction::CopyReport{options}});
  EXPECT_FALSE(window.state->busy);
  EXPECT_FALSE(window.state->running_task);
  EXPECT_EQ(window.state->status_text, "Context copied to clipboard.");
  ASSERT_EQ(window.desktop->copies.size(), 1u);
  EXPECT_EQ(window.desktop->copies[0], window.state->generated_text);
  EXPECT_FALSE(window.state->secret_findings.empty());
  EXPECT_FALSE(window.state->show_findings_window);
  EXPECT_FALSE(window.state->show_output_window);

  window.desktop->copy_failure = "no clipboard";
  window.run(UiAction{UiAction::CopyReport{options}});
  EXPECT_EQ(window.state->status_text, "Error copying context: no clipboard");
  ASSERT_EQ(window.desktop->boxes.size(), 1u);
  EXPECT_EQ(window.desktop->boxes[0].title, "Copy Context Failed");
  EXPECT_EQ(window.desktop->boxes[0].text, "Could not copy context:\nno clipboard");
  EXPECT_FALSE(window.state->generated_text.empty());
}

TEST(GenerationActions, ComparisonClearsRowsThenShowsSevenInTheOptionsWindow) {
  Window window;
  window.state->compression_rows = std::vector<generate::CompressionRow>(2);
  window.run(UiAction{UiAction::CompareCompressionTokens{records::ReportOptions{}}});
  EXPECT_FALSE(window.state->compression_rows);
  EXPECT_EQ(window.state->status_text, "Checking real token usage for every compression level...");
  ASSERT_TRUE(window.finish_job());
  ASSERT_TRUE(window.state->compression_rows);
  EXPECT_EQ(window.state->compression_rows->size(), 7u);
  EXPECT_EQ(window.state->status_text, "Checked token usage for 7 compression levels.");
  EXPECT_TRUE(window.state->show_options_window);
  auto completed = events_of(*window.metrics, "compression_compare_completed");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].details.at("level_count"), 7);
  EXPECT_TRUE(events_of(*window.metrics, "context_generated").empty());
}

TEST(GenerationActions, LegacyReportAsksForAPathAndCancelEndsIt) {
  Window window;
  window.run(UiAction{UiAction::GenerateReport{legacy_options()}});
  EXPECT_EQ(window.state->status_text, "Report generation cancelled.");
  EXPECT_FALSE(window.state->busy);
  EXPECT_FALSE(window.state->generation_run);
  ASSERT_EQ(window.desktop->save_requests.size(), 1u);
  EXPECT_EQ(window.desktop->save_requests[0],
            (std::vector<std::string>{"Markdown Report", "md", "project_report.md"}));

  // The default name is the folder's last named component, however the folder was written.
  const std::filesystem::path opened = *window.state->root_folder;
  for (const auto& [folder, name] : {std::pair{opened.string() + "/", "project_report.md"},
                                     {opened.string() + "//", "project_report.md"},
                                     {opened.string() + "/.", "project_report.md"},
                                     {std::string("/"), "codebase_report.md"}}) {
    window.state->root_folder = folder;
    window.run(UiAction{UiAction::GenerateReport{legacy_options()}});
    EXPECT_EQ(window.desktop->save_requests.back().at(2), name) << folder;
  }
  window.state->root_folder = opened;

  const std::filesystem::path report = window.dir.path() / "out.md";
  window.desktop->save_answer = report;
  window.run(UiAction{UiAction::GenerateReport{legacy_options()}});
  EXPECT_EQ(window.state->status_text, "Generating report in background...");
  ASSERT_TRUE(window.finish_job());
  EXPECT_EQ(window.state->status_text,
            "Report saved to " + report.string() + " and copied to clipboard.");
  EXPECT_EQ(testing_support::read_file(report), window.state->generated_text);
}

// The report's statistics section is the window's scan: its totals, file types, largest files
// and errors.
TEST(GenerationActions, LegacyReportShowsTheScansStatistics) {
  Window window;
  window.state->scan_stats.add_error("Permission denied: project/locked");
  records::ReportOptions options = legacy_options();
  window.run(UiAction{UiAction::CopyReport{options}});
  ASSERT_EQ(window.state->status_text, "Report copied to clipboard.");
  const std::string& report = window.state->generated_text;
  EXPECT_NE(report.find("## Project Statistics (Full Scan)\n\n- **Total Files:** 4\n"
                        "- **Total Dirs:** 2\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("- `.rs`: 2\n"), std::string::npos);
  EXPECT_NE(report.find("**Largest Files:**\n\n- `config.py` ("), std::string::npos);
  EXPECT_NE(report.find("- Permission denied: project/locked\n"), std::string::npos);
  EXPECT_EQ(report.find("**Language Statistics:**"), std::string::npos);

  options.include_stats = false;
  window.run(UiAction{UiAction::CopyReport{options}});
  EXPECT_EQ(window.state->generated_text.find("Project Statistics"), std::string::npos);
}

// The report reads each file within the settings' preview limit, whatever limit the options
// carry (a saved project state brings its own).
TEST(GenerationActions, LegacyReportReadsFilesWithinTheSettingsPreviewLimit) {
  Window window;
  records::ReportOptions options = legacy_options();
  options.max_file_size_preview = 10;
  window.state->config.max_file_size_preview = -1;
  window.run(UiAction{UiAction::CopyReport{options}});
  ASSERT_EQ(window.state->status_text, "Report copied to clipboard.");
  EXPECT_NE(window.state->generated_text.find("println!(\"hi\");"), std::string::npos);
  EXPECT_EQ(window.state->generated_text.find("exceeds maximum preview limit"), std::string::npos);

  options.max_file_size_preview = -1;
  window.state->config.max_file_size_preview = 10;
  window.run(UiAction{UiAction::CopyReport{options}});
  EXPECT_EQ(window.state->generated_text.find("println!(\"hi\");"), std::string::npos);
  EXPECT_NE(window.state->generated_text.find("exceeds maximum preview limit (10 B)"),
            std::string::npos)
      << window.state->generated_text;
}

TEST(GeneratedContext, CountsWithTheModelInForceAndReusesAMatchingCount) {
  auto state = testing_support::new_state();
  state->selection_tokens = 1234;
  state->report_options.model = records::TokenizerModel::Gpt5;
  set_generated_context(*state, "hello world", std::nullopt, 999, records::TokenizerModel::Gpt5);
  EXPECT_EQ(state->generated_token_count, 999u);
  EXPECT_EQ(state->generation_selection_tokens, 1234u);
  EXPECT_TRUE(state->show_output_window);
  set_generated_context(*state, "hello world", std::filesystem::path("/x"), 999,
                        records::TokenizerModel::Claude);
  EXPECT_EQ(state->generated_token_count,
            generate::count_generated_tokens("hello world", records::TokenizerModel::Gpt5));
  EXPECT_EQ(state->last_output_path, std::filesystem::path("/x"));
}

// The block the window writes equals the command line's for the same folder, selection, prompt
// and options: the window's saved project state is what `pack` reads back.
TEST(GenerationActions, TheWindowsBlockEqualsPacksForTheSameSelection) {
  struct Case {
    records::CompressionLevel level;
    std::optional<std::uint32_t> budget;
    records::OutputFormat format;
  };
  const std::vector<Case> cases = {
      {records::CompressionLevel::None, std::nullopt, records::OutputFormat::Xml},
      {records::CompressionLevel::Balanced, std::nullopt, records::OutputFormat::Markdown},
      {records::CompressionLevel::Aggressive, std::nullopt, records::OutputFormat::Xml},
      {records::CompressionLevel::Semantic, std::nullopt, records::OutputFormat::Xml},
      {records::CompressionLevel::None, 60, records::OutputFormat::Xml},
  };
  Window window;
  // README.md stays out of the selection.
  for (tree::TreeNode& node : window.state->tree) {
    if (node.path.filename() == "README.md")
      node.check = records::CheckState::Unchecked;
  }
  window.state->prompt_text = "Review <this> & that.";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    records::ReportOptions options;
    options.compression = c.level;
    options.max_tokens = c.budget;
    options.format = c.format;
    window.state->report_options = options;
    window.run(UiAction{UiAction::GenerateReport{options}});
    ASSERT_TRUE(window.finish_job());
    const std::string from_window =
        testing_support::read_file(window.project / ".prcl" / "context_block.md");

    cli::PackOptions pack_request;
    pack_request.folder = window.project.string();
    pack_request.output = window.dir.path() / "pack.md";
    auto outcome = cli::run_pack(pack_request);
    ASSERT_TRUE(outcome.ok()) << outcome.error().render();
    EXPECT_EQ(outcome->file_count, 3u);
    EXPECT_EQ(testing_support::read_file(*pack_request.output), from_window);
  }
}

}  // namespace
}  // namespace zarovadav2::app
