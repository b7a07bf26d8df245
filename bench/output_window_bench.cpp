// The Generated Context Output window on the headless harness with a 10 MB block: the frame that
// opens it on a new block (its line index is built then) and a frame while its text scrolls.
// Both are whole frames of the window's update, so they are window-thread time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/testing/harness.hpp"

namespace {

using namespace zarovadav2;
namespace widgets = zarovadav2::ui::widgets;
using Clock = std::chrono::steady_clock;

// Source-like lines of varied length, with some non-ASCII text, up to `megabytes` MB.
std::string block_of(std::size_t megabytes) {
  const std::size_t bytes = megabytes << 20;
  std::string block;
  block.reserve(bytes + 512);
  for (std::size_t line = 0; block.size() < bytes; ++line) {
    if (line % 400 == 0)
      block += fmt::format("### START OF FILE src/module_{}/file.cpp ###\n", line / 400);
    block.append((line * 7) % 24, ' ');
    block += fmt::format("value_{} = compute(input[{}], \"caf\u00e9 \u2192 {}\");", line, line % 97,
                         line % 13);
    if (line % 50 == 0)
      block.append(300, 'x');  // a long line the wrap breaks into rows
    block += '\n';
  }
  return block;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Window {
  explicit Window(std::size_t megabytes = 10)
      : harness(ImVec2(1600, 1000)), app(harness.create_app()) {
    harness.update(*app, 2);
    block = block_of(megabytes);
  }
  ui::testing::Harness harness;
  std::unique_ptr<app::AppState> app;
  std::string block;
};

// Every iteration stores a new copy of the block (as a generation does) and draws the frame that
// opens the window on it; the copy and the closing frame are not timed. The first open of a
// window also touches its index memory for the first time. 10 MB, and 44 MB (the block of the
// Linux fs/ folder).
void BM_OpenOutputWindow(benchmark::State& state) {
  Window window(static_cast<std::size_t>(state.range(0)));
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    window.app->show_output_window = false;
    window.harness.update(*window.app);
    window.app->generated_text = window.block;
    ++window.app->generated_text_serial;  // as storing a block does
    window.app->generated_token_count = 2500000;
    window.app->show_output_window = true;
    state.ResumeTiming();
    const auto start = Clock::now();
    window.harness.update(*window.app);
    frames.push_back(milliseconds_since(start));
  }
  std::sort(frames.begin(), frames.end());
  state.counters["first_open_ms"] = frames.empty() ? 0 : frames.back();
  state.counters["median_open_ms"] = frames.empty() ? 0 : frames[frames.size() / 2];
}
BENCHMARK(BM_OpenOutputWindow)
    ->Arg(10)
    ->Arg(44)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The wheel over the text, three lines a frame, with word wrap on and off.
void BM_ScrollFrameOnTenMegabytes(benchmark::State& state) {
  Window window;
  window.app->generated_text = window.block;
  window.app->show_output_window = true;
  window.app->output_word_wrap = state.range(0) != 0;
  window.harness.update(*window.app, 2);
  const widgets::DrawnWidget* view = window.harness.find("##generated_output");
  if (view == nullptr) {
    state.SkipWithError("the output window drew no text view");
    return;
  }
  window.harness.move_mouse(view->centre());
  window.harness.update(*window.app);
  std::vector<double> frames;
  int step = 0;
  for (auto _ : state) {
    // Down for a while, then back up, so the view never sticks at an end.
    ImGui::GetIO().MouseWheel = (step++ / 200) % 2 == 0 ? -1.0f : 1.0f;
    const auto start = Clock::now();
    window.harness.update(*window.app);
    frames.push_back(milliseconds_since(start));
  }
  std::sort(frames.begin(), frames.end());
  // On a shared machine the single worst frame is mostly the scheduler's; the 99th percentile
  // is the view's.
  state.counters["p99_frame_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  state.counters["worst_frame_ms"] = frames.empty() ? 0 : frames.back();
  state.SetLabel(window.app->output_word_wrap ? "wrap on" : "wrap off");
}
BENCHMARK(BM_ScrollFrameOnTenMegabytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
