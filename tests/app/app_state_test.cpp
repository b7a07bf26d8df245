/*
 * Checks what a new application state holds and how it lets go of a background task. The first
 * test compares the start values field by field, then builds a second state from launch inputs to
 * see the folder become a queued scan and the configured model an option. The second test holds a
 * worker thread at a gate and releases its task meanwhile, to show that the release returns while
 * the thread is still running and that the thread then finishes by itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/state.hpp"
#include "common/app_fixture.hpp"

namespace zarovadav2::app {
namespace {

TEST(AppState, StartsWithTheWindowsStartValues) {
  auto state = testing_support::new_state();
  EXPECT_EQ(state->status_text, "Ready. Select a directory to open (File > Open Directory).");
  EXPECT_EQ(state->status_kind, StatusKind::Info);
  EXPECT_TRUE(state->pending_actions.empty());
  EXPECT_TRUE(state->tree.empty());
  // Both ends of the task and preview channels exist from the start. The scan's receiver, checked
  // next, does not.
  EXPECT_TRUE(state->task_sender && state->task_receiver);
  EXPECT_TRUE(state->preview_sender && state->preview_receiver);
  EXPECT_FALSE(state->scan_receiver);
  EXPECT_EQ(state->scan_backend, "unknown");
  EXPECT_EQ(state->live_debounce, std::chrono::milliseconds(350));
  EXPECT_TRUE(state->show_preview_panel);
  EXPECT_TRUE(state->output_word_wrap);
  EXPECT_FALSE(state->show_output_window || state->show_preferences || state->show_about);
  EXPECT_FALSE(state->app_icon);
  // An ASSERT, because the lines below index into the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(state->presets.size(), 5u);
  EXPECT_EQ(state->presets[0], (Preset{"Debug", "Can you help me debug this code?"}));
  EXPECT_EQ(state->presets[4].label, "Cline, Roo Code Prompt");
  EXPECT_EQ(status_colour(StatusKind::Warning).green, 165);

  // The launch folder is only queued: creation leaves a `StartScan` for the first
  // `process_actions`. The model's stored word "claude" is turned into the enum value at the same
  // time.
  AppInputs inputs;
  inputs.launch_folder = "/some/folder";
  inputs.config = records::AppConfig{};
  inputs.config->context_model = "claude";
  auto launched = create_app_state(std::move(inputs));
  ASSERT_EQ(launched->pending_actions.size(), 1u);
  auto* start = std::get_if<UiAction::StartScan>(&launched->pending_actions[0].payload);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->folder, "/some/folder");
  EXPECT_EQ(launched->report_options.model, records::TokenizerModel::Claude);
}

TEST(AppState, ReleasingATaskNeverWaitsForItsThread) {
  using namespace std::chrono_literals;
  auto state = testing_support::new_state();
  // Shared flags, copied into the thread by `[=]`. The thread is not joined by the test, so it
  // must own what it reads even if the test returns first.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  state->running_task = BackgroundTask{BackgroundTask::Job{ReleasedThread(std::thread([=] {
    while (!gate->load())
      std::this_thread::sleep_for(1ms);
    finished->store(true);
  }))}};

  // The release runs on its own thread so that a release that waits fails the test (the gate
  // opens after the deadline and lets it end) in place of hanging it.
  std::promise<void> released;
  std::future<void> done = released.get_future();
  std::thread releaser([&] {
    state->running_task.reset();
    released.set_value();
  });
  // A release that joined the thread would sit behind the closed gate for the whole 30 s, and
  // `wait_for` would report a timeout.
  const bool returned_at_once = done.wait_for(30s) == std::future_status::ready;
  // Read before the gate opens. The thread cannot set `finished` until then, so this proves that
  // the release overlapped a running thread.
  const bool task_was_running = !finished->load();
  // The gate must open before the join: a waiting release could not end otherwise, and `join`
  // would hang with it.
  gate->store(true);
  releaser.join();
  EXPECT_TRUE(returned_at_once) << "releasing the task waited for its thread";
  EXPECT_TRUE(task_was_running);
  EXPECT_FALSE(state->running_task);

  // The released thread still runs to its end.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The task that held the thread is gone, so there is nothing left to join; the flag is polled up
  // to a deadline.
  while (!finished->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(finished->load());
}

}  // namespace
}  // namespace zarovadav2::app
