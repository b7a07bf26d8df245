// The left panel on the headless harness with a 100,000-node tree, every folder open: a frame
// scrolled to the middle, a frame after one search keystroke, and a toggle of the root's check
// box with the token total recounted (alone, and with the frame that shows it).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/actions.hpp"
#include "app/helpers.hpp"
#include "app/message_handling.hpp"
#include "tree/path_map.hpp"
#include "ui/testing/harness.hpp"

namespace {

using namespace zarovadav2;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 99;

void fill_tree(app::AppState& app) {
  const std::filesystem::path root = "/bench/project";
  app.root_folder = root;
  tree::TreeNode top;
  top.path = root;
  top.is_dir = true;
  top.expanded = true;
  app::insert_scan_node(app, top);
  for (int d = 0; d < kFolders; ++d) {
    tree::TreeNode folder;
    folder.path = root / fmt::format("dir{:04}", d);
    folder.is_dir = true;
    folder.expanded = true;
    app::insert_scan_node(app, folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      tree::TreeNode file;
      file.path = folder.path / fmt::format("file{:02}.cpp", f);
      file.extension = "cpp";
      app.file_token_counts.insert_or_assign_key(tree::path_key(file.path),
                                                 scan::FileTokenCounts{7, 7, 7});
      app::insert_scan_node(app, std::move(file));
    }
  }
  app.root_node = 0;
}

struct Window {
  Window() : harness(ImVec2(1600, 1000)), app(harness.create_app()) {
    fill_tree(*app);
    harness.update(*app, 2);
    // Scroll the tree to its middle with the wheel over it.
    harness.move_mouse(ImVec2(200, 900));
    harness.update(*app);
    ImGui::GetIO().MouseWheel = -7000;
    harness.update(*app, 2);
  }
  ui::testing::Harness harness;
  std::unique_ptr<app::AppState> app;
};

void BM_TreeFrameScrolledToMiddle(benchmark::State& state) {
  Window window;
  for (auto _ : state)
    window.harness.update(*window.app);
  std::string shown;
  for (const auto& widget : window.harness.last().widgets) {
    if (widget.label.find(".cpp") != std::string::npos) {
      shown = widget.label;
      break;
    }
  }
  state.SetLabel(fmt::format("{} nodes, first file row: {}", window.app->tree.size(), shown));
}
BENCHMARK(BM_TreeFrameScrolledToMiddle)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeFrame(benchmark::State& state) {
  Window window;
  bool longer = false;
  for (auto _ : state) {
    window.app->search_text = longer ? "file0" : "file";
    longer = !longer;
    window.harness.update(*window.app);
  }
}
BENCHMARK(BM_SearchKeystrokeFrame)->Unit(benchmark::kMillisecond);

void BM_ToggleRootCheckBox(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    app::push_action(*window.app, app::UiAction{app::UiAction::ToggleCheckState{0}});
    app::process_actions(*window.app);
  }
  state.SetLabel(fmt::format("tokens {}", window.app->selection_tokens));
}
BENCHMARK(BM_ToggleRootCheckBox)->Unit(benchmark::kMillisecond);

// The toggle and the whole frame after it, whose status bar counts the files once anew.
void BM_ToggleRootCheckBoxAndNextFrame(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    app::push_action(*window.app, app::UiAction{app::UiAction::ToggleCheckState{0}});
    window.harness.update(*window.app);
  }
  state.SetLabel(fmt::format("tokens {}", window.app->selection_tokens));
}
BENCHMARK(BM_ToggleRootCheckBoxAndNextFrame)->Unit(benchmark::kMillisecond);

// The first recount after a scan or a change of model family, which looks every checked file up
// in the stored counts before it keeps their figures.
void BM_RecountWithNothingKept(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    window.app->token_figures.figures.clear();
    app::recount_selection_tokens(*window.app);
  }
  state.SetLabel(fmt::format("tokens {}", window.app->selection_tokens));
}
BENCHMARK(BM_RecountWithNothingKept)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
