// The window's generation: window-thread time per frame while GenerateReport runs, the whole run
// against `pack` on the same folder and selection (the two alternate, so a shared machine's load
// falls on both alike), CopyReport on the window thread, and the system clipboard taking the block
// (only with a display).
// The folder is PARCELON_BENCH_FOLDER (a Linux fs/ checkout for the published figures), else the
// program's own sources.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/actions.hpp"
#include "app/desktop.hpp"
#include "app/generation_actions.hpp"
#include "app/message_handling.hpp"
#include "app/scan_actions.hpp"
#include "app/task_messages.hpp"
#include "cli/pack.hpp"

namespace zarovadav2 {
namespace {

using Clock = std::chrono::steady_clock;

// A generation writes `.prcl` into its folder, so the program's own sources are copied first.
std::filesystem::path bench_folder() {
  if (const char* folder = std::getenv("PARCELON_BENCH_FOLDER"))
    return folder;
  static const std::filesystem::path copy = [] {
    std::filesystem::path target =
        std::filesystem::temp_directory_path() / "generation_window_bench_src";
    std::filesystem::remove_all(target);
    std::filesystem::copy(std::filesystem::path(PARCELON_SOURCE_ROOT) / "src", target,
                          std::filesystem::copy_options::recursive);
    return target;
  }();
  return copy;
}

// No dialogs, a clipboard that takes everything.
class QuietDesktop final : public app::Desktop {
 public:
  void show_error(std::string_view, std::string_view) override {}
  std::optional<std::filesystem::path> save_file(std::string_view, std::string_view,
                                                 std::string_view) override {
    return std::nullopt;
  }
  support::Result<void> copy_text(std::string_view) override { return {}; }
};

std::unique_ptr<app::AppState> scanned_window() {
  app::AppInputs inputs;
  inputs.config = records::AppConfig{};
  auto state = app::create_app_state(std::move(inputs));
  state->desktop = std::make_shared<QuietDesktop>();
  state->pending_actions.clear();
  app::actions::start_scan(*state, std::filesystem::canonical(bench_folder()));
  while (state->scanning) {
    app::handle_scan_messages(*state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return state;
}

records::ReportOptions bench_options() {
  records::ReportOptions options;
  options.auto_copy_to_clipboard = false;
  return options;
}

// Argument 1: auto-copy on, through the system clipboard (skipped without a display).
void BM_GenerateFromWindow(benchmark::State& bench) {
  auto state = scanned_window();
  records::ReportOptions options = bench_options();
  if (bench.range(0) != 0) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      bench.SkipWithError("no display for the clipboard");
      return;
    }
    state->desktop = app::system_desktop();
    options.auto_copy_to_clipboard = true;
  }
  double worst_frame_ms = 0;
  double worst_start_ms = 0;
  for (auto _ : bench) {
    const auto start = Clock::now();
    app::push_action(*state, app::UiAction{app::UiAction::GenerateReport{options}});
    app::process_actions(*state);
    worst_start_ms = std::max(
        worst_start_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    double worst = 0;
    while (state->busy) {
      const auto frame = Clock::now();
      app::handle_task_messages(*state);
      worst =
          std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - frame).count());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    worst_frame_ms = std::max(worst_frame_ms, worst);
  }
  // The start frame (request, project state, thread) apart from the frames that apply results.
  bench.counters["start_frame_ms"] = worst_start_ms;
  bench.counters["worst_frame_ms"] = worst_frame_ms;
}
BENCHMARK(BM_GenerateFromWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One window generation, then one `pack` of the selection the window saved, per iteration.
void BM_WindowAgainstPack(benchmark::State& bench) {
  auto state = scanned_window();
  state->report_options = bench_options();
  cli::PackOptions pack;
  pack.folder = state->root_folder->string();
  pack.output = std::filesystem::temp_directory_path() / "generation_window_bench.md";
  std::vector<double> window_ms;
  std::vector<double> pack_ms;
  for (auto _ : bench) {
    auto start = Clock::now();
    app::push_action(*state, app::UiAction{app::UiAction::GenerateReport{bench_options()}});
    app::process_actions(*state);
    while (state->busy) {
      app::handle_task_messages(*state);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    window_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    auto outcome = cli::run_pack(pack);
    benchmark::DoNotOptimize(outcome);
    pack_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::filesystem::remove(*pack.output);
  bench.counters["window_ms"] = median(window_ms);
  bench.counters["pack_ms"] = median(pack_ms);
  bench.counters["ratio"] = median(pack_ms) > 0 ? median(window_ms) / median(pack_ms) : 0;
}
BENCHMARK(BM_WindowAgainstPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

void BM_CopyReportOnWindowThread(benchmark::State& bench) {
  auto state = scanned_window();
  for (auto _ : bench) {
    app::push_action(*state, app::UiAction{app::UiAction::CopyReport{bench_options()}});
    app::process_actions(*state);
  }
}
BENCHMARK(BM_CopyReportOnWindowThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the window thread spends handing a generated block to the system clipboard (the copy
// after a Generate with auto-copy on): the block of the bench folder, through the clipboard tool.
void BM_SystemClipboardTakesTheBlock(benchmark::State& bench) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    bench.SkipWithError("no display for the clipboard");
    return;
  }
  auto state = scanned_window();
  app::push_action(*state, app::UiAction{app::UiAction::CopyReport{bench_options()}});
  app::process_actions(*state);
  const std::string block = state->generated_text;
  auto desktop = app::system_desktop();
  for (auto _ : bench) {
    support::Result<void> copied = desktop->copy_text(block);
    if (!copied.ok()) {
      bench.SkipWithError(copied.error().message().c_str());
      return;
    }
  }
  bench.counters["block_mb"] = static_cast<double>(block.size()) / (1 << 20);
}
BENCHMARK(BM_SystemClipboardTakesTheBlock)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace zarovadav2

BENCHMARK_MAIN();
