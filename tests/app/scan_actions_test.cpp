/*
 * Starts and cancels scans of real temporary folders and checks what that leaves in AppState.
 * Checks placed right after start_scan see what the call sets by itself, before the scan's
 * messages are handled; run_frames_until_finished then handles them until the scan is over. A
 * running task blocks the next start, so a test that scans several folders has to finish one scan
 * before it starts another.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/scan_actions.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"
#include "records/project_state.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;
using testing_support::run_frames_until_finished;
using testing_support::TempDir;

// Captured log lines read level|target|text; this is the middle part.
constexpr const char* kTarget = "zarovadav2::app::actions";

TEST(ScanActions, StartScanResetsTheFolderAndStartsTheThread) {
  TempDir dir;
  dir.write("project/a.txt", "alpha");
  const std::filesystem::path folder = dir.path() / "project";
  auto state = new_state();
  state->secret_flagged_paths = {"old.txt"};
  // The test keeps its own pointer to the flag, because start_scan clears the one in the state;
  // this is how it can still see that the old marker scan was told to stop.
  auto old_marker_scan = std::make_shared<std::atomic<bool>>(false);
  state->secret_scan_cancel = old_marker_scan;
  state->secret_scan_running = true;
  state->selection_tokens = 99;

  actions::start_scan(*state, folder);
  EXPECT_TRUE(state->scanning);
  EXPECT_EQ(state->status_text, "Scanning project via Condensa...");
  EXPECT_EQ(state->status_kind, StatusKind::Info);
  EXPECT_EQ(state->scan_backend, "condensa");
  EXPECT_TRUE(old_marker_scan->load());
  EXPECT_FALSE(state->secret_scan_cancel);
  EXPECT_FALSE(state->secret_scan_running);
  EXPECT_TRUE(state->secret_flagged_paths.empty());
  EXPECT_EQ(state->selection_tokens, 0u);
  ASSERT_TRUE(state->running_task);
  EXPECT_TRUE(std::holds_alternative<BackgroundTask::Scan>(state->running_task->kind));
  ASSERT_FALSE(state->config.recent_projects.empty());
  // The recent list holds the canonical path, while root_folder keeps the path as it was passed.
  EXPECT_EQ(state->config.recent_projects.front(), std::filesystem::canonical(folder));

  // A second start while this one runs is refused.
  actions::start_scan(*state, dir.path());
  EXPECT_EQ(state->status_text, "Busy with another task (scan/report).");
  EXPECT_EQ(state->status_kind, StatusKind::Warning);
  EXPECT_EQ(state->root_folder, folder);

  ASSERT_TRUE(run_frames_until_finished(*state));
  // The scanned folder itself counts as the one directory, and "alpha" is the 5 bytes.
  EXPECT_EQ(state->status_text, "Scan complete: 1 files, 1 dirs, 5 B");
}

TEST(ScanActions, OptionsAreKeptForTheSameFolderAndTakenFromAnotherFoldersState) {
  TempDir dir;
  dir.write("one/a.txt", "a");
  dir.write("two/b.txt", "b");
  records::ReportOptions saved;
  saved.backend = records::ContextBackend::Legacy;
  saved.execution_mode = records::ExecutionMode::Cli;
  saved.model = records::TokenizerModel::Gpt4o;
  ASSERT_TRUE(records::save_project_state(
      dir.path() / "two", records::new_project_state(dir.path() / "two", {}, "", saved)));

  auto state = new_state();
  actions::start_scan(*state, dir.path() / "one");
  ASSERT_TRUE(run_frames_until_finished(*state));
  // This choice is made in memory after the scan. The trailing slash in the next start must not
  // make the folder look like another one, or the choice would be lost.
  state->report_options.model = records::TokenizerModel::Claude;
  actions::start_scan(*state, dir.path() / "one/");  // the same folder
  EXPECT_EQ(state->report_options.model, records::TokenizerModel::Claude);
  ASSERT_TRUE(run_frames_until_finished(*state));

  actions::start_scan(*state, dir.path() / "two");
  // Read before any frame has run, so start_scan itself loads the saved options. The model is
  // taken over, but the saved Legacy and Cli become Condensa and Internal.
  EXPECT_EQ(state->report_options.model, records::TokenizerModel::Gpt4o);
  EXPECT_EQ(state->report_options.backend, records::ContextBackend::Condensa);
  EXPECT_EQ(state->report_options.execution_mode, records::ExecutionMode::Internal);
  ASSERT_TRUE(run_frames_until_finished(*state));
}

TEST(ScanActions, CancelOnlyWhenAScanRuns) {
  auto state = new_state();
  LogLines logs;
  actions::cancel_scan(*state);
  EXPECT_TRUE(logs.contains(std::string("warn|") + kTarget + "|No active scan to cancel."));
  EXPECT_EQ(state->status_text, kReadyStatus);

  TempDir dir;
  // Two hundred files of a little over 4 KiB give the scan some work. How many are read before the
  // cancel takes effect is left open; the test asks just that the task ends.
  for (int i = 0; i < 200; ++i)
    dir.write(fmt::format("f{}.txt", i), fmt::format("{}{}", std::string(4096, 'x'), i));
  actions::start_scan(*state, dir.path());
  // No frame has run since the start, so the state still holds the task and the request is
  // accepted.
  actions::cancel_scan(*state);
  EXPECT_EQ(state->status_text, "Scan cancellation requested...");
  ASSERT_TRUE(run_frames_until_finished(*state));
  EXPECT_FALSE(state->running_task);
}

TEST(ScanActions, WrongExternalToolPathIsOnlyAWarning) {
  TempDir dir;
  auto state = new_state();
  // The folder exists but is not a file, which is enough to reject it as a tool; the scan still
  // runs to its end.
  state->config.external_scan_cli_path = dir.path();
  LogLines logs;
  actions::start_scan(*state, dir.path());
  ASSERT_TRUE(run_frames_until_finished(*state));
  EXPECT_TRUE(logs.contains(std::string("warn|") + kTarget + "|External CLI path '" +
                            dir.path().string() +
                            "' was configured but does not point to a file. Falling back to "
                            "built-in scanner."));
}

}  // namespace
}  // namespace zarovadav2::app
