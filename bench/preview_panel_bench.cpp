// The preview panel on the headless harness (the window's own code, no GPU): a 1 MiB C++ file
// from the click to the frame that shows it, laid out plain and highlighted, with the worst
// window-thread frame while the pool builds it; and frames scrolling the viewer through a
// 100,000-line preview. The upload frame of a large image needs a GPU:
// bench/preview-window-figures.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/preview_loading.hpp"
#include "highlight/assets.hpp"
#include "preview/highlighted_text_layouter.hpp"
#include "ui/testing/harness.hpp"

namespace {

using namespace zarovadav2;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// 1 MiB of this repository's C++ sources, written once to a temporary file.
const std::filesystem::path& cpp_file() {
  static const std::filesystem::path path = [] {
    std::string text;
    const std::filesystem::path root = std::filesystem::path(PARCELON_SOURCE_ROOT) / "src";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.path().extension() == ".cpp")
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    while (text.size() < kMiB) {
      for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text += bytes.str();
        if (text.size() >= kMiB)
          break;
      }
    }
    text.resize(kMiB);
    text.resize(text.rfind('\n') + 1);
    const auto written = std::filesystem::temp_directory_path() / "preview_panel_bench.cpp";
    std::ofstream(written, std::ios::binary) << text;
    return written;
  }();
  return path;
}

struct Window {
  explicit Window(bool highlighted) : app(harness.create_app()) {
    if (highlighted)
      app->highlighting.layouter = std::make_shared<preview::HighlightedTextLayouter>(
          highlight::default_syntax_set(), highlight::default_theme_set(),
          [] { return highlight::SystemMode::Light; });
    const std::filesystem::path file = cpp_file();
    app->root_folder = file.parent_path();
    tree::TreeNode root;
    root.path = file.parent_path();
    root.is_dir = true;
    root.expanded = true;
    root.children = {1};
    tree::TreeNode node;
    node.path = file;
    node.size_text = "1.05 MB";
    app->tree = {root, node};
    app->root_node = 0;
    app->preview_node = 1;
    harness.update(*app, 2);
  }
  ui::testing::Harness harness{ImVec2(1600, 1000)};
  std::unique_ptr<app::AppState> app;
};

// One load per iteration: the click's frame starts it, frames follow at about 60 a second until
// one has drawn the preview. Counters: the click-to-shown time and the worst frame's CPU time.
void click_to_shown(benchmark::State& state, bool highlighted) {
  Window window(highlighted);
  double worst = 0, shown_ms = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    window.app->preview_data.reset();
    const auto clicked = Clock::now();
    double cpu = thread_cpu_ms();
    app::start_preview_load(*window.app, 1);
    window.harness.update(*window.app);
    worst = std::max(worst, thread_cpu_ms() - cpu);
    while (!window.app->preview_data) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      cpu = thread_cpu_ms();
      window.harness.update(*window.app);
      worst = std::max(worst, thread_cpu_ms() - cpu);
      ++frames;
    }
    shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    state.SetIterationTime(shown_ms / 1e3);
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["last_click_to_shown_ms"] = shown_ms;
  state.counters["frames"] = static_cast<double>(frames);
}

void BM_ClickToShown1MiBPlain(benchmark::State& state) {
  click_to_shown(state, false);
}
BENCHMARK(BM_ClickToShown1MiBPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClickToShown1MiBHighlighted(benchmark::State& state) {
  click_to_shown(state, true);
}
BENCHMARK(BM_ClickToShown1MiBHighlighted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Frames while the wheel scrolls the viewer through 100,000 lines, top to bottom and back.
void BM_ScrollFrame100kLines(benchmark::State& state) {
  Window window(false);
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "    value_" + std::to_string(i) + " = compute(value_" + std::to_string(i) + ");\n";
  auto data = std::make_shared<preview::PreviewData>();
  data->node_index = 1;
  data->content = {preview::PreviewContent::Text{preview::plain_text_layout(text)}};
  window.app->preview_data = data;
  window.harness.move_mouse(ImVec2(900, 500));
  window.harness.update(*window.app, 2);
  float direction = -1;
  int steps = 0;
  double worst = 0;
  for (auto _ : state) {
    ImGui::GetIO().MouseWheel = direction * 400;  // about 2,000 lines a frame
    const double cpu = thread_cpu_ms();
    window.harness.update(*window.app);
    worst = std::max(worst, thread_cpu_ms() - cpu);
    if (++steps % 50 == 0)
      direction = -direction;
  }
  state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(BM_ScrollFrame100kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
