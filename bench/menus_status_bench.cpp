// The menu bar and the status bar drawn each frame (CPU per frame, on the headless harness's
// null renderer, against an empty frame of the same harness), and a selection load of 100,000
// entries into a tree of as many files, folder marks re-derived.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/message_handling.hpp"
#include "app/state.hpp"
#include "app/status_figures.hpp"
#include "tree/selection.hpp"
#include "tree/tree.hpp"
#include "ui/bodies.hpp"
#include "ui/status_bar.hpp"
#include "ui/testing/harness.hpp"
#include "ui/widgets/panels.hpp"

namespace {

namespace app = zarovadav2::app;
namespace ui = zarovadav2::ui;
namespace tree = zarovadav2::tree;
namespace widgets = zarovadav2::ui::widgets;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
const std::filesystem::path kRoot = "/nonexistent/bench-root";

tree::TreeState wide_tree(int files_per_folder = kFilesPerFolder) {
  tree::TreeState tree;
  tree.root_folder = kRoot;
  auto add = [&](std::filesystem::path path, bool is_dir) {
    tree::TreeNode node;
    node.path = std::move(path);
    node.is_dir = is_dir;
    app::insert_scan_node(tree, std::move(node));
  };
  add(kRoot, true);
  for (int d = 0; d < kFolders; ++d) {
    const std::filesystem::path folder = kRoot / fmt::format("d{}", d);
    add(folder, true);
    for (int f = 0; f < files_per_folder; ++f)
      add(folder / fmt::format("f{}.cpp", f), false);
  }
  return tree;
}

void draw_bars(app::AppState& state) {
  widgets::PanelArea area = widgets::full_panel_area();
  widgets::begin_top_panel("##top_panel", area, 22);
  ui::MenuBar(state);
  widgets::end_panel();
  widgets::begin_bottom_panel("##bottom_panel", area, 22);
  ui::StatusMessage(state);
  widgets::end_panel();
}

void BM_EmptyFrame(benchmark::State& bench) {
  ui::testing::Harness window;
  for (auto _ : bench)
    window.frame([] {});
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// A prompt and a running scan, so every figure of the bar is drawn; 10,000 and 100,000 files.
void BM_MenuAndStatusBarFrame(benchmark::State& bench) {
  ui::testing::Harness window;
  auto state = window.create_app();
  static_cast<tree::TreeState&>(*state) = wide_tree(static_cast<int>(bench.range(0)));
  state->prompt_text = "Explain the build";
  state->scanning = true;
  state->scan_stats.total_dirs = kFolders + 1;
  state->scan_stats.total_bytes = 123456789;
  for (auto _ : bench)
    window.frame([&] { draw_bars(*state); });
}
BENCHMARK(BM_MenuAndStatusBarFrame)->Arg(100)->Arg(kFilesPerFolder)->Unit(benchmark::kMicrosecond);

// The figures alone, in a frame with no change since the last.
void BM_StatusFigures(benchmark::State& bench) {
  app::AppState state;
  static_cast<tree::TreeState&>(state) = wide_tree(static_cast<int>(bench.range(0)));
  state.prompt_text = "Explain the build";
  for (auto _ : bench)
    benchmark::DoNotOptimize(app::status_figures(state));
}
BENCHMARK(BM_StatusFigures)->Arg(100)->Arg(kFilesPerFolder)->Unit(benchmark::kMicrosecond);

// The figures in the frame after a change of marks, when the file counts are taken anew.
void BM_StatusFiguresAfterAChange(benchmark::State& bench) {
  app::AppState state;
  static_cast<tree::TreeState&>(state) = wide_tree(static_cast<int>(bench.range(0)));
  state.prompt_text = "Explain the build";
  for (auto _ : bench) {
    ++state.selection_revision;
    benchmark::DoNotOptimize(app::status_figures(state));
  }
}
BENCHMARK(BM_StatusFiguresAfterAChange)
    ->Arg(100)
    ->Arg(kFilesPerFolder)
    ->Unit(benchmark::kMicrosecond);

void BM_SelectionLoad100k(benchmark::State& bench) {
  tree::TreeState tree = wide_tree();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "menus_status_bench_selection.json";
  if (!zarovadav2::tree::save_selection(tree, file).ok()) {
    bench.SkipWithError("could not write the selection file");
    return;
  }
  for (auto _ : bench) {
    auto loaded = zarovadav2::tree::load_selection(tree, file);
    tree::update_dir_check_states(tree.tree, *tree.root_node);
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove(file);
  bench.counters["entries"] = static_cast<double>(kFolders * (kFilesPerFolder + 1));
}
BENCHMARK(BM_SelectionLoad100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
